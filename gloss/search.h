// Searching the texts of topics: gloss -k.
//
// The topics are those that lookups show: for each name, the first index on
// the path whose help file still defines it. A topic matches when its own
// text (what the display rules show of it, up to before the next topic
// header piece) holds every word, ASCII case ignored. They are listed best
// first: names that hold more of the words, then a name equal to a word,
// then more places where a word begins per byte of text, then name order;
// or in name order alone.
//
// The help files are searched in chunks, on every CPU the process may use,
// for the longest run of a word without a line end; only the topics a match
// lies in are read by the display rules, and those that hold every word
// are kept when a lookup of their name finds them. Which they are, and in
// which order they come, does not depend on the number of CPUs.
#pragma once

#include <string>
#include <vector>

#include "index_path.h"

struct search_options {
  bool by_name = false;  // --sort=name
  bool colour = false;
};

// Prints "name - line" for every match, the line being the first of its
// text that holds a word (see summarize). False when nothing matched.
bool search_texts(const std::vector<path_index>& path, const std::vector<std::string>& words,
                  const search_options& options);
