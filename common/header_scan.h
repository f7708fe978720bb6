// Where a help file first defines each of some names, found in one read of
// its raw bytes, in chunks that threads read side by side.
//
// A header piece begins with a colon where reading the file from its start
// cuts a piece (help_reader.h): at the start of a line, or at a 127-byte cut
// of a longer line. So headers are found by looking for colons: the start
// of a colon's line is looked for only when no LF stands right before it,
// and a piece is cut (cut_piece) only at a header. Each chunk's lines, those
// that begin in it, are read whole by one thread; a name's first header in
// the lowest chunk that has it wins, so the result is the same for any
// number of threads. The read stops once every name has been found and all
// chunks before the one that held it have been read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "help_reader.h"

struct header_scan_options {
  std::int64_t chunk_size = std::int64_t{8} << 20;
  std::size_t block_size = std::size_t{256} << 10;  // read at a time by each thread
  unsigned threads = 0;                             // 0: usable_threads(), up to 8
};

// Names and the offsets of their first header pieces; the keys are views of
// the names asked for.
using header_offsets = std::unordered_map<std::string_view, std::int64_t>;

// Reads the regular file open in reader and puts in found where it first
// defines each of names that it defines. False with errno set on a read
// error.
bool find_first_headers(help_reader& reader, const std::unordered_set<std::string_view>& names,
                        header_offsets& found, const header_scan_options& options = {});
