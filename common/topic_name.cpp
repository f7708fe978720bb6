#include "topic_name.h"

#include <array>

namespace {

// Space, tab and newline, and no other character, delimit a name.
constexpr bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// What ends a name: a blank, or a NUL, which ends the piece's text as it
// ends the C string that holds it. A table: this is asked of every byte of
// every name.
constexpr std::array<bool, 256> name_stops = [] {
  std::array<bool, 256> stops{};
  for (int c = 0; c < 256; ++c) stops[c] = c == '\0' || is_blank(static_cast<char>(c));
  return stops;
}();

bool stops_name(char c) { return name_stops[static_cast<unsigned char>(c)]; }

}  // namespace

bool is_topic_header(std::string_view piece) { return !piece.empty() && piece.front() == ':'; }

std::string_view topic_name(std::string_view header_piece) {
  if (!is_topic_header(header_piece)) return {};
  std::size_t start = 1;
  while (start < header_piece.size() && is_blank(header_piece[start])) ++start;
  std::size_t stop = start;
  while (stop < header_piece.size() && !stops_name(header_piece[stop])) ++stop;
  return header_piece.substr(start, stop - start);
}

help_reader::result next_topic(help_reader& reader, piece& header, std::string_view& name) {
  help_reader::result result;
  while ((result = reader.next(header)) == help_reader::result::piece) {
    name = topic_name(header.text);
    if (!name.empty()) break;
  }
  return result;
}
