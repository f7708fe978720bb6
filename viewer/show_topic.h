// Printing the help text of a word, by the display rules of topic_display.
#pragma once

#include "changed_files.h"
#include "help_index.h"

// Prints the topic named word, or a line saying there is none. changed
// holds what the run has learned of help files that changed.
void show_topic(const help_index& index, const char* word, changed_files& changed);
