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

#include "mapped_array.h"

class definitions {
 public:
  definitions();

  // The file about to be checked, as findings name it.
  void begin_file(std::string_view shown_path);
  // Enters a name of at most 31 characters, defined at line of that file.
  // Nothing when this is its first definition; else where that one is, as
  // "path:line".
  std::optional<std::string> define(std::string_view name, long line);

  // The same in two steps, which two threads may take side by side: enter
  // with the name's hash_of, in file order, gives the number of its first
  // definition and whether this is it; place, in the same order, with what
  // enter gave and the line.
  static std::uint64_t hash_of(std::string_view name);
  void prefetch(std::uint64_t hash) const {
    __builtin_prefetch(slots_.data() +
                       (static_cast<std::uint32_t>(hash >> 32) & (slots_.size() - 1)));
  }
  std::uint32_t enter(std::string_view name, std::uint64_t hash, bool& is_first);
  std::optional<std::string> place(std::uint32_t first, bool is_first, long line);

 private:
  struct name_place {
    std::size_t start;  // in names_
    std::uint8_t size;
  };
  struct first_place {
    long line;
    std::uint32_t file;  // in paths_
  };
  std::string_view name_of(const name_place& place) const;
  void grow();

  // What enter uses. An open-addressed table: each slot holds 0, or an
  // index into name_places_ plus one beside 32 bits of the name's hash.
  // Those bits place the slot, also when the table grows, and spare most
  // lookups a visit to the name. A table of slots is a few times smaller
  // than a map of nodes, and a lookup in it costs one cache miss, not three:
  // glosscheck keeps up with glossbind on a million names. The arrays grow
  // in mappings of their own, which are remapped, not copied, and take huge
  // pages when large: a million names cost few page faults.
  // Apart from what place uses on its cache lines: the two threads write
  // both without waiting for each other's lines.
  alignas(64) mapped_array<std::uint64_t> slots_;
  mapped_array<name_place> name_places_;
  mapped_array<char> names_;
  // What place uses: where each first definition is.
  alignas(64) mapped_array<first_place> first_places_;
  std::vector<std::string> paths_;
};
