// Searching the texts of topics: gloss -k.
//
// Only the definition that a lookup shows counts: for each name, the first
// index on the path that has it. A topic's own text is what the display
// rules show of it, up to before the next topic header piece; it matches
// when it contains every word, ASCII case ignored. The raw bytes of each
// help file are read once to find the topics that may hold the longest
// word, and only those are read by the display rules; a file whose raw
// bytes cannot tell is read whole, piece by piece (a second time, by name,
// when it turns out to have changed since it was indexed).
#pragma once

#include <string>
#include <vector>

#include "index_path.h"

// Prints "name - first line" for every match, in name order. False when
// nothing matched.
bool search_texts(const std::vector<path_index>& path, const std::vector<std::string>& words);
