// The names defined so far, in the files checked before and the one being
// checked. The first definition of each is the one that lookups show, as
// glossbind keeps it; every later one is a finding. Memory grows with the
// names, not with their definitions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class definitions {
 public:
  definitions();

  // The file about to be checked, as findings name it.
  void begin_file(std::string_view shown_path);
  // Enters a name of at most 31 characters, defined at line of that file.
  // Nothing when this is its first definition; else where that one is, as
  // "path:line".
  std::optional<std::string> define(std::string_view name, long line);

 private:
  struct first_definition {
    std::size_t name_start;  // in names_
    long line;
    std::uint32_t file;  // in paths_
    std::uint8_t name_size;
  };
  std::string_view name_of(const first_definition& first) const;
  void grow();

  // An open-addressed table: each slot holds 0, or an index into firsts_
  // plus one beside 32 bits of the name's hash. Those bits place the slot,
  // also when the table grows, and spare most lookups a visit to the name. A table of slots is a
  // few times smaller than a map of nodes, and a lookup in it costs one cache miss, not three:
  // glosscheck keeps up with glossbind on a million names.
  std::vector<std::uint64_t> slots_;
  std::vector<first_definition> firsts_;
  std::string names_;
  std::vector<std::string> paths_;
};
