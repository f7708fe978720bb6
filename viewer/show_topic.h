// Printing the help text of a word.
//
// A topic's text is its header piece from the third character on, then the
// following pieces up to the second separator (a piece that begins with a
// newline or '#'), or the end of the file. The first separator is shown if
// it is an empty line and skipped if it begins with '#'. Further topic
// headers are text like any other. Every piece is written up to a NUL.
#pragma once

#include <string_view>

#include "help_index.h"

// Prints the topic named word, or a line saying there is none.
void show_topic(const help_index& index, const char* word);
