// Looking words up on the index path: showing their topics, listing names,
// saying where topics are written, and what to offer when a word has none.
#pragma once

#include <string>
#include <vector>

#include "index_path.h"

struct lookup_options {
  bool every_index = false;  // -a: from every index that has it
  bool ignore_case = false;  // -i: every name equal to the word but for ASCII case
};

// Shows the topic of each word by the display rules; a word without one
// gets the no-help lines on standard error. False when any word had none.
bool show_words(const std::vector<path_index>& path, const std::vector<std::string>& words,
                const lookup_options& options);

// Prints the names of every index on the path that begin with prefix, in
// name order, each once. False when there is none.
bool print_names(const std::vector<path_index>& path, const std::string& prefix);

// Prints "path:line" of each word's topic header. False when any word had
// none.
bool print_places(const std::vector<path_index>& path, const std::vector<std::string>& words);

// Prints the path of each index, one a line, in the order of the path:
// where a lookup looks.
void print_indexes(const std::vector<path_index>& path);
