#include "changed_files.h"

#include "diagnostics.h"
#include "topic_name.h"

changed_files::changed_files(const std::vector<std::string_view>& names)
    : names_(names.begin(), names.end()) {}

void changed_files::learn(const std::string& path, help_reader& reader) {
  topic_positions& topics = files_[path];
  if (!reader.seek(0)) fatal_file(path.c_str());
  piece header;
  std::string_view name;
  help_reader::result result;
  while ((result = next_topic(reader, header, name)) == help_reader::result::piece) {
    auto wanted = names_.find(name);
    if (wanted != names_.end()) topics.try_emplace(*wanted, header.offset);
  }
  if (result == help_reader::result::error) fatal_file(path.c_str());
}

std::optional<std::int64_t> changed_files::position(const std::string& path,
                                                    std::string_view name) const {
  auto file = files_.find(path);
  if (file == files_.end()) return std::nullopt;
  auto topic = file->second.find(name);
  if (topic == file->second.end()) return std::nullopt;
  return topic->second;
}
