// Listing the topic names of an index, and the help files it names.
#pragma once

#include <string_view>

#include "help_index.h"

// Prints every name that begins with prefix, one a line, in index order;
// an empty prefix lists them all.
void list_topics(const help_index& index, std::string_view prefix);

// Prints the path of every help file of the index, one a line, in file
// number order; a slot without its NUL is a damaged index, which is fatal.
void list_help_files(const help_index& index);
