#include "topic_name.h"

#include "help_reader.h"

namespace {

constexpr std::string_view name_delimiters = " \t\n";

}  // namespace

bool is_topic_header(std::string_view piece) { return !piece.empty() && piece.front() == ':'; }

std::string_view topic_name(std::string_view header_piece) {
  std::string_view rest = until_nul(header_piece);
  if (rest.empty()) return {};
  rest.remove_prefix(1);  // the colon
  std::size_t start = rest.find_first_not_of(name_delimiters);
  if (start == std::string_view::npos) return {};
  rest.remove_prefix(start);
  return rest.substr(0, rest.find_first_of(name_delimiters));
}
