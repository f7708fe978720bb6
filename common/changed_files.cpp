#include "changed_files.h"

#include "diagnostics.h"

changed_files::changed_files(const std::vector<std::string_view>& names)
    : names_(names.begin(), names.end()) {}

void changed_files::learn(const std::string& path, help_reader& reader) {
  if (!find_first_headers(reader, names_, files_[path])) fatal_file(path.c_str());
}

std::optional<std::int64_t> changed_files::position(const std::string& path,
                                                    std::string_view name) const {
  auto file = files_.find(path);
  if (file == files_.end()) return std::nullopt;
  auto topic = file->second.find(name);
  if (topic == file->second.end()) return std::nullopt;
  return topic->second;
}
