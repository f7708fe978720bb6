// What gloss prints of the library's answers: topics by name, where they
// are written, names by prefix, the indexes, and what to offer for a word
// without help. A failure of the library is fatal, with its message.
#pragma once

#include <string>
#include <vector>

#include "gloss.h"

// Ends the run with the message of a failure; nothing found is no failure.
void check(int status, const gloss* g);

// Shows the topics of each word (gloss_lookup_words with flags), word by
// word; a word without one gets the no-help lines on standard error. The
// topics of a word that come from several indexes each follow a line
// "==> index <==", as head(1) names its files. -w instead prints
// "path:line" of each word's first topic. All is looked up before anything
// is written, so that the exit status is known however early the reader
// quits the pager: found says it before the output starts.
void show_words(const gloss* g, const std::vector<std::string>& words, unsigned flags, bool places,
                void (*found)(bool all));

// Prints "name - line" for every topic whose text holds every word, the
// line being the first of its text that holds a word, best first or
// (by_name) in name order; with colour, the name and matches marked.
// False when nothing matched.
bool print_search(const gloss* g, const std::vector<std::string>& words, bool by_name, bool colour);

// Prints the names that begin with prefix, in name order, each once.
// False when there is none.
bool print_names(const gloss* g, const char* prefix);

// Prints the path of each index, one a line, in the order of use: where a
// lookup looks.
void print_indexes(const gloss* g);
