// One read through the raw bytes of a help file, at the speed of reading
// it: it proves that the topics' header pieces are where the index places
// them, and finds the topics whose bytes hold a word, ASCII case ignored.
//
// A topic shows pieces of its lines as the file stores them, each up to a
// NUL, with CR LF as LF and the first two characters of the header left
// out. So a word without CR or LF that a topic's text holds stands in the
// raw bytes of that text, unless a NUL cut a piece short and so joined what
// came before and after it: the scan gives up at the first NUL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "help_reader.h"
#include "shown_topics.h"

// The first position at or after start where text holds word (given in
// small letters) when ASCII case is ignored; npos when there is none.
std::size_t find_ignoring_case(std::string_view text, std::string_view word, std::size_t start);

// The scan reads this much at a time: little enough to stay in the cache
// between looking at its headers and looking for the word.
inline constexpr std::size_t scan_block_size = std::size_t{128} << 10;

enum class scan_result { done, cannot_tell, error };  // error leaves errno set

// Reads the file open in reader from its start. When every topic's header
// piece, with its name, begins a line where the index places it, holding
// gets the topics (their places in topics, rising) in whose bytes word (not
// empty, in small letters) begins. cannot_tell when a header is not so
// placed or the file holds a NUL.
scan_result scan_help_file(help_reader& reader, const placed_topics& topics, std::string_view word,
                           std::vector<std::size_t>& holding);
