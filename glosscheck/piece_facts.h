// What the check of a regular help text file needs of one chunk of it,
// found by a worker while others scan the chunks beside it.
//
// A piece never runs on past a line end, so the pieces of a line depend on
// where the line begins and on nothing before it (help_reader.h says where
// pieces begin). A chunk therefore owns the lines that begin in it and is
// cut into pieces alone: it reads on past its end to finish its last line.
//
// Most pieces need no more than their size and whether they end their line
// to be checked: an ordinary piece, one that begins with none of ':', '#',
// a line end or a CR and holds no NUL and no CR. A run of ordinary lines
// (one piece each) is kept as its count, a run of equal ordinary pieces
// (a long line) as theirs; every other piece with its text. So the facts of
// a chunk stay small beside its bytes, but for lines that are all headers.
// Each header piece with a name short enough to be indexed also gives its
// name's hash, so that the check need not wait for the definitions' memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "help_reader.h"

// What the check asks of the text of a piece, found once.
struct piece_traits {
  bool header = false;  // is_topic_header
  bool nul = false;
  bool cr = false;
  std::uint8_t name_start = 0;  // its topic_name, for a header
  std::uint8_t name_size = 0;
};
piece_traits traits_of(std::string_view text);

struct piece_fact {
  enum class kind : std::uint8_t {
    ordinary_lines,  // count lines of one ordinary piece each
    ordinary,        // count ordinary pieces of size bytes, each ending its line when ends_line
    text,            // a piece at offset whose text is kept
  };
  std::int64_t offset_or_count;
  std::uint32_t text_start;  // in chunk_facts::texts, for kind::text
  std::uint8_t size;
  kind what;
  bool ends_line;
  piece_traits traits;  // for kind::text
};

// A header piece with a name of 1 to 31 bytes.
struct named_header {
  std::uint64_t hash;
  std::uint32_t fact;  // the index of its piece in chunk_facts::facts
  // What entering the name found (definitions::enter).
  std::uint32_t first = 0;
  bool is_first = false;
};

struct chunk_facts {
  std::int64_t begin = 0;  // the chunk owns the lines that begin in [begin, end)
  std::int64_t end = 0;
  std::vector<piece_fact> facts;
  std::string texts;
  std::vector<named_header> named;
  int error = 0;  // a read error (errno) ended the chunk after its facts

  std::string_view text(const piece_fact& fact) const {
    return std::string_view(texts).substr(fact.text_start, fact.size);
  }
  // The memory its facts take, for the size of the chunks to come.
  std::size_t bytes() const;
};

// Replaces the facts of out (begin and end set) with those of its chunk,
// read through reader, which is open on the regular file.
void scan_chunk(help_reader& reader, chunk_facts& out);
