/*
 * Scans a changed file for the wanted names, stores their first positions by name number under its
 * path, and answers later lookups from there.
 */
#include "changed_files.h"

#include <utility>

#include "diagnostics.h"

// The lambda reads names_, which is declared before wanted_ and so is filled first.
changed_files::changed_files(std::vector<std::string_view> names)
    : names_(std::move(names)),
      wanted_(names_.size(), [this](std::size_t number) { return names_[number]; }) {}

changed_files::changed_files(std::size_t count, wanted_names::name_source name_of)
    : wanted_(count, std::move(name_of)) {}

void changed_files::learn(const std::string& path, help_reader& reader) {
  std::vector<std::int64_t>& first = files_[path];
  first.resize(wanted_.size());
  if (!find_first_headers(reader, wanted_, first)) fatal_file(path.c_str());
}

std::optional<std::int64_t> changed_files::position(const std::string& path,
                                                    std::string_view name) const {
  std::uint32_t number = wanted_.number_of(name);
  if (number == wanted_names::none) return std::nullopt;
  std::span<const std::int64_t> first = first_headers(path);
  if (first.empty() || first[number] == no_header) return std::nullopt;
  return first[number];
}

std::span<const std::int64_t> changed_files::first_headers(const std::string& path) const {
  auto file = files_.find(path);
  if (file == files_.end()) return {};
  // The span views the map's own vector, which learning other files does not move.
  return file->second;
}
