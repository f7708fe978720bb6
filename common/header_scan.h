// Where a help file first defines each of some names, found in one read of
// its raw bytes, in chunks that threads read side by side.
//
// A header piece begins with a colon where reading the file from its start
// cuts a piece (help_reader.h): at the start of a line, or at a 127-byte cut
// of a longer line. So headers are found by looking for colons: the start
// of a colon's line is looked for only when no LF stands right before it,
// and a piece is cut (cut_piece) only at a header. Each chunk's lines, those
// that begin in it, are read whole by one thread; each name keeps the
// lowest offset at which a thread finds a header of it, so the result is
// the same for any number of threads. Nothing is kept per header found but
// that offset and, for the chunk, the number of a name found there first,
// so a million names cost a few bytes each. The read stops once every name
// has been found in the chunks read from the first on.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

#include "help_reader.h"

struct header_scan_options {
  std::int64_t chunk_size = std::int64_t{8} << 20;
  std::size_t block_size = std::size_t{256} << 10;  // read at a time by each thread
  unsigned threads = 0;                             // 0: usable_threads(), up to 8
};

// The names asked for, numbered from 0, and a table in which a header's
// name is found among a million in a probe or two: each slot holds a
// number beside bits of its name's hash, four bytes a slot, and a bit table
// in front of it turns most other names away before they are hashed. The
// names are read through name_of, so that a caller that holds many of them
// need not copy them; many are entered by several threads.
class wanted_names {
 public:
  // The name of a number below count; called from several threads at once.
  using name_source = std::function<std::string_view(std::size_t)>;
  wanted_names(std::size_t count, name_source name_of);

  static constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();

  // False when name is surely none of the names.
  bool may_hold(std::string_view name) const { return !name.empty() && bits_.test(bit_of(name)); }
  // The number of the first of the names that equals name, or none. The
  // empty name is never one of them: no header has it.
  std::uint32_t number_of(std::string_view name) const;

  std::size_t size() const { return count_; }
  std::string_view name(std::size_t number) const { return name_of_(number); }
  // How many different names there are, the empty one not counted.
  std::size_t distinct() const { return distinct_; }
  bool has_repeats() const { return repeats_; }

 private:
  static constexpr std::size_t bit_count = std::size_t{1} << 16;
  static std::size_t bit_of(std::string_view name);
  static std::uint64_t hash_of(std::string_view name);
  std::uint32_t tag_of(std::uint64_t hash) const;
  std::uint32_t number_in(std::uint32_t slot) const { return (slot & number_mask_) - 1; }
  // What a thread has entered.
  struct entered {
    std::bitset<bit_count> bits;
    std::size_t names = 0;
    bool repeats = false;
  };
  // Enters the names of numbers [from, to).
  void enter(std::size_t from, std::size_t to, entered& own);

  std::size_t count_;
  name_source name_of_;
  std::uint32_t number_mask_;  // the bits of a slot that hold number + 1; the rest are a tag
  std::bitset<bit_count> bits_;
  std::vector<std::uint32_t> slots_;  // 0 where empty
  std::size_t distinct_ = 0;
  bool repeats_ = false;
};

// Where a name has no header.
inline constexpr std::int64_t no_header = std::numeric_limits<std::int64_t>::max();

// Reads the regular file open in reader and sets first[k] to the offset of
// the first header piece of names.name(k), or to no_header where the file
// has none; first holds one for each name. False with errno set on a read
// error.
bool find_first_headers(help_reader& reader, const wanted_names& names,
                        std::span<std::int64_t> first, const header_scan_options& options = {});
