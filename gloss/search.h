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

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "index_path.h"

struct search_options {
  bool by_name = false;  // --sort=name
  bool colour = false;
};

// A topic that a search found: the index on the path whose record placed
// it, its help file, and where its header piece begins (its name is read
// there again, as the printed lines read it: the search keeps no names).
struct found_text {
  std::size_t index;
  const std::string* help_file;
  std::int64_t header;
};

// Searches as search_texts does and hands each match to take, in the order
// search_texts prints them; what take is given is valid during the call.
void find_texts(const std::vector<path_index>& indexes, const std::vector<std::string>& words,
                bool by_name, const std::function<void(const found_text&)>& take);

// Prints "name - line" for every match, the line being the first of its
// text that holds a word (see summarize). False when nothing matched.
bool search_texts(const std::vector<path_index>& indexes, const std::vector<std::string>& words,
                  const search_options& options);
