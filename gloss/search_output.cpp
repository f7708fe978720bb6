#include "search_output.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

// The escapes grep uses: bold, and bold red for a match.
constexpr std::string_view bold = "\33[1m", match = "\33[01;31m", plain = "\33[m";

}  // namespace

bool use_colour(colour_choice choice) {
  if (choice != colour_choice::automatic) return choice == colour_choice::always;
  const char* no_colour = std::getenv("NO_COLOR");
  const char* term = std::getenv("TERM");
  return ::isatty(STDOUT_FILENO) && (no_colour == nullptr || *no_colour == '\0') &&
         (term == nullptr || std::strcmp(term, "dumb") != 0);
}

void append_found(std::string& out, std::string_view name, const summary_line& summary,
                  bool colour) {
  if (colour) out.append(bold);
  out.append(name);
  if (colour) out.append(plain);
  if (!summary.text.empty()) {
    out.append(" - ");
    std::size_t shown = 0;
    for (auto [start, length] : summary.marks) {
      out.append(summary.text, shown, start - shown);
      if (colour) out.append(match);
      out.append(summary.text, start, length);
      if (colour) out.append(plain);
      shown = start + length;
    }
    out.append(summary.text, shown);
  }
  out.push_back('\n');
}
