#include "suggest.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "ascii_case.h"

namespace {

constexpr std::size_t most = 5;

}  // namespace

// Optimal string alignment distance, computed only in the band of cells
// within limit of the diagonal: no path outside it can cost limit or less.
// A row whose every cell is above limit ends the search.
int bounded_distance(std::string_view a, std::string_view b, int limit) {
  const int n = static_cast<int>(a.size()), m = static_cast<int>(b.size());
  if (std::abs(n - m) > limit) return limit + 1;
  if (m > 62) return a == b ? 0 : limit + 1;  // no name is that long
  const int over = limit + 1;
  std::array<int, 64> before{}, previous{}, current{};
  for (int j = 0; j <= m; ++j) previous[j] = std::min(j, over);
  for (int i = 1; i <= n; ++i) {
    current.fill(over);
    current[0] = std::min(i, over);
    int row_best = current[0];
    for (int j = std::max(1, i - limit); j <= std::min(m, i + limit); ++j) {
      int cost = a[i - 1] == b[j - 1] ? 0 : 1;
      int best = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        best = std::min(best, before[j - 2] + 1);
      current[j] = std::min(best, over);
      row_best = std::min(row_best, current[j]);
    }
    if (row_best > limit) return over;
    before = previous;
    previous = current;
  }
  return previous[m];
}

void suggestions::consider(std::string_view name) {
  if (name == word_) return;
  int rank;
  if (equal_ignoring_case(name, word_)) {
    rank = 0;
  } else if (int limit = word_.size() >= 5 ? 2 : 1; bounded_distance(name, word_, limit) <= limit) {
    rank = bounded_distance(name, word_, 1) <= 1 ? 1 : 2;
  } else if (name.starts_with(word_)) {
    rank = 3;
  } else {
    return;
  }
  // Names come in order: the first five of a rank are all it can offer.
  if (by_rank_[rank].size() < most) by_rank_[rank].emplace_back(name);
}

std::vector<std::string> suggestions::best() const {
  std::vector<std::string> chosen;
  for (const auto& rank : by_rank_)
    for (const std::string& name : rank)
      if (chosen.size() < most) chosen.push_back(name);
  return chosen;
}
