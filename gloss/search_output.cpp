/*
 * Formats a found topic as one line appended to the caller's string, and decides whether colour
 * fits. The formatting takes that decision as a flag and asks neither the environment nor the
 * terminal itself.
 */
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
  // An unset TERM does not rule colour out.
  return ::isatty(STDOUT_FILENO) && (no_colour == nullptr || *no_colour == '\0') &&
         (term == nullptr || std::strcmp(term, "dumb") != 0);
}

void append_found(std::string& out, std::string_view name, std::string_view summary,
                  std::span<const std::size_t> marks, bool colour) {
  if (colour) out.append(bold);
  out.append(name);
  if (colour) out.append(plain);
  if (!summary.empty()) {
    out.append(" - ");
    // End of what is written so far. Marks must ascend without overlapping, or start - shown wraps
    // around. With "a tar b" and marks {2, 3}, the loop writes "a " and "tar", leaving " b" for
    // the last append.
    std::size_t shown = 0;
    for (std::size_t m = 0; m + 1 < marks.size(); m += 2) {
      std::size_t start = marks[m], length = marks[m + 1];
      out.append(summary.substr(shown, start - shown));
      if (colour) out.append(match);
      out.append(summary.substr(start, length));
      if (colour) out.append(plain);
      shown = start + length;
    }
    out.append(summary.substr(shown));
  }
  out.push_back('\n');
}
