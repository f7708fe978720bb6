// How gloss -k writes what it found: one line a topic, its name and the
// line that says why it matched, coloured for a person at a terminal.
#pragma once

#include <string>
#include <string_view>

#include "topic_text.h"

// --color=auto|always|never, as grep takes it.
enum class colour_choice { automatic, always, never };

// Whether to colour: always, never, or (auto) when standard output is a
// terminal, NO_COLOR is unset or empty and TERM is not "dumb". Asked before
// a pager takes standard output.
bool use_colour(colour_choice choice);

// "name - summary\n", or "name\n" for a topic without text; with colour,
// the name bold and every match in the summary highlighted.
void append_found(std::string& out, std::string_view name, const summary_line& summary,
                  bool colour);
