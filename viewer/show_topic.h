// Printing the help text of a word.
//
// A topic's text is its header piece from the third character on, then the
// following pieces up to the second separator (a piece that begins with a
// newline or '#'), or the end of the file. The first separator is shown if
// it is an empty line and skipped if it begins with '#'. Further topic
// headers are text like any other. Every piece is written up to a NUL.
//
// The topic is shown from where the index says it begins once the header
// piece there proves to carry its name. Otherwise its help file has changed
// since it was indexed: that is said on standard error once per file, and
// the topic is shown from where the file defines it now, or the word gets
// the no-help line when it no longer does.
#pragma once

#include "changed_files.h"
#include "help_index.h"

// Prints the topic named word, or a line saying there is none. changed
// holds what the run has learned of help files that changed.
void show_topic(const help_index& index, const char* word, changed_files& changed);
