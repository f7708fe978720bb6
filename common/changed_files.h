// Help text files that have changed since they were indexed.
//
// A viewer looks for a topic where the index says it begins. When the piece
// there is not a header with the topic's name, the file has changed: it is
// then read once (header_scan), and every lookup in it during the run finds
// its topics by name in the file as it is now, the first header of a name
// counting as it does for the builder. Only the names that the run may look
// up are looked for, and the read ends once each has been found.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "header_scan.h"
#include "help_reader.h"

class changed_files {
 public:
  // names: every name that the run may look up; they must outlive this.
  explicit changed_files(const std::vector<std::string_view>& names);

  bool contains(const std::string& path) const { return files_.contains(path); }

  // Reads the open file at path and remembers where it first defines each
  // of the names given. A read error is fatal.
  void learn(const std::string& path, help_reader& reader);

  // Where the changed file at path defines name, one of the names given,
  // now; nothing when it no longer does.
  std::optional<std::int64_t> position(const std::string& path, std::string_view name) const;

 private:
  std::unordered_set<std::string_view> names_;
  std::unordered_map<std::string, header_offsets> files_;
};
