#include "topic_name.h"

namespace {

bool is_name_delimiter(char c) { return c == ' ' || c == '\t' || c == '\n'; }

}  // namespace

bool is_topic_header(std::string_view piece) { return !piece.empty() && piece.front() == ':'; }

std::string_view topic_name(std::string_view header_piece) {
  if (!is_topic_header(header_piece)) return {};
  // A NUL ends the piece's text, as it ends the C string that holds it.
  std::size_t end = 1;
  while (end < header_piece.size() && header_piece[end] != '\0') ++end;
  std::size_t start = 1;
  while (start < end && is_name_delimiter(header_piece[start])) ++start;
  std::size_t stop = start;
  while (stop < end && !is_name_delimiter(header_piece[stop])) ++stop;
  return header_piece.substr(start, stop - start);
}
