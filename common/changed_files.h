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
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "header_scan.h"
#include "help_reader.h"

class changed_files {
 public:
  // names: every name that the run may look up, numbered in this order;
  // the text they view must outlive this.
  explicit changed_files(std::vector<std::string_view> names);
  // The same for count names that name_of gives by number while this
  // lives: for a caller that holds many names already.
  changed_files(std::size_t count, wanted_names::name_source name_of);
  changed_files(const changed_files&) = delete;  // the table reads names_
  changed_files& operator=(const changed_files&) = delete;

  bool contains(const std::string& path) const { return files_.contains(path); }

  // Reads the open file at path and remembers where it first defines each
  // of the names given. A read error is fatal.
  void learn(const std::string& path, help_reader& reader);

  // Where the changed file at path defines name, one of the names given,
  // now; nothing when it no longer does.
  std::optional<std::int64_t> position(const std::string& path, std::string_view name) const;

  // Where the changed file at path defines each name given, by number, now:
  // no_header where it no longer does. Empty for a file not learned. For a
  // caller with many names, which asks for this once for a file.
  std::span<const std::int64_t> first_headers(const std::string& path) const;

  // Whether the name of a number is given at a lower number too.
  bool given_before(std::size_t number) const {
    if (!wanted_.has_repeats()) return false;
    std::uint32_t first = wanted_.number_of(wanted_.name(number));
    return first != wanted_names::none && first < number;
  }

 private:
  std::vector<std::string_view> names_;  // when given as views
  wanted_names wanted_;
  std::unordered_map<std::string, std::vector<std::int64_t>> files_;
};
