// Random help text for the tests that compare a build with the model: every
// kind of line that the piece and name rules treat in a way of their own.
#pragma once

#include <cstddef>
#include <random>
#include <string>
#include <vector>

struct corpus_shape {
  std::size_t bytes;             // about this long
  bool giant_lines = false;      // a few lines of megabytes, with headers in them
  bool crlf_only = false;        // every line end a CR LF (else a mix)
  std::size_t name_pool = 2000;  // names to choose from: fewer, more redefinitions
};

// Names for headers: short and long ones, 31, 32 and 33 characters, bytes
// above 0x7F and control characters. The same seed gives the same names.
std::vector<std::string> random_names(std::mt19937_64& random, std::size_t count);

// A help text file of random lines: headers (names of names, with blanks
// and more words after them, or none), text, empty lines, separators,
// lines of 126 to 128 characters and longer ones whose later pieces begin
// with a colon, CR LF and lone CRs, NULs; sometimes no final line end, or
// a final 0x1A.
std::string random_help_text(std::mt19937_64& random, const corpus_shape& shape,
                             const std::vector<std::string>& names);
