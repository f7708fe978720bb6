// What to offer for a word that has no help.
//
// At most five names, each once: first those equal to the word when ASCII
// case is ignored; then those at an edit distance of 1, then of 2 (an edit
// inserts, deletes or replaces a byte, or swaps two neighbours; distance 2
// only for words of five or more bytes); then those that begin with the
// word. Ties go in name order. Only the first group ignores case.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class suggestions {
 public:
  explicit suggestions(std::string_view word) : word_(word) {}

  // Takes a name into account; names come in name order, each once.
  void consider(std::string_view name);

  // The best, at most five, best first.
  std::vector<std::string> best() const;

 private:
  std::string word_;
  std::vector<std::string> by_rank_[4];
};

// The edit distance of a and b when it is at most limit, else limit + 1.
int bounded_distance(std::string_view a, std::string_view b, int limit);
