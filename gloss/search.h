// Searching the texts of topics: gloss -k.
//
// Only the definition that a lookup shows counts: for each name, the first
// index on the path that has it. A topic's own text is what the display
// rules show of it, up to before the next topic header piece; it matches
// when it contains every word, ASCII case ignored. Each help file is read
// in one sequential pass (a second, by name, when it turns out to have
// changed since it was indexed).
#pragma once

#include <string>
#include <vector>

#include "index_path.h"

// Prints "name - first line" for every match, in name order. False when
// nothing matched.
bool search_texts(const std::vector<path_index>& path, const std::vector<std::string>& words);
