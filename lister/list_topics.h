// Listing the topic names of an index.
#pragma once

#include <string_view>

#include "help_index.h"

// Prints every name that begins with prefix, one a line, in index order;
// an empty prefix lists them all.
void list_topics(const help_index& index, std::string_view prefix);
