// Looking words up on the index path: the topics of words, what to offer
// when a word has none, and the line a topic begins on. The library's
// lookups are these; gloss prints what it gives (lookup_output.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "index_path.h"

struct lookup_options {
  bool every_index = false;  // -a: from every index that has it
  bool ignore_case = false;  // -i: every name equal to the word but for ASCII case
};

// A topic that a lookup found: the help file it lies in now, and where
// its header piece begins there.
struct found_topic {
  const path_index* index;  // the index that placed it
  std::string help_file;
  std::string name;
  std::int64_t header_offset;
};

// What a lookup of words comes to: for each word the topics to show by the
// display rules, none for a word without help. It is all found out before
// anything is written, so that the exit status is known however early the
// reader quits the pager.
struct found_words {
  std::vector<std::vector<found_topic>> topics;  // by word
  bool all_found() const;
};

found_words find_words(const std::vector<path_index>& indexes,
                       const std::vector<std::string>& words, const lookup_options& options);

// What to offer for a word without help (see suggestions), from every
// name on the path.
std::vector<std::string> suggest_names(const std::vector<path_index>& indexes,
                                       const std::string& word);

// The line of the byte at offset in the file at path: one more than the
// newlines before it.
long line_of(const std::string& path, std::int64_t offset);
