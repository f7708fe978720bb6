// How gloss -k writes what it found: one line a topic, its name and the
// line that says why it matched, coloured for a person at a terminal.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

// --color=auto|always|never, as grep takes it.
enum class colour_choice { automatic, always, never };

// Whether to colour: always, never, or (auto) when standard output is a
// terminal, NO_COLOR is unset or empty and TERM is not "dumb". Asked before
// a pager takes standard output.
bool use_colour(colour_choice choice);

// "name - summary\n", or "name\n" for a topic without text; with colour,
// the name bold and every match in the summary highlighted, marks holding
// a start and a length in summary for each, in order.
void append_found(std::string& out, std::string_view name, std::string_view summary,
                  std::span<const std::size_t> marks, bool colour);
