#include "name_merge.h"

name_merge::name_merge(const std::vector<path_index>& path, std::string_view from) {
  for (const path_index& entry : path) {
    auto first = first_not_below(entry.index, from).position;
    cursors_.push_back(std::make_unique<record_cursor>(entry.index, first));
    heads_.push_back(cursors_.back()->next());
  }
}

// The lowest head wins, the first index on a tie; every head of that name
// moves on, so that the name comes once.
std::optional<name_merge::entry> name_merge::next() {
  if (heads_.size() == 1) {  // one index: nothing to merge
    if (heads_[0] == nullptr) return std::nullopt;
    entry only{*heads_[0], 0};
    heads_[0] = cursors_[0]->next();
    return only;
  }
  std::optional<entry> lowest;
  for (std::size_t i = 0; i < heads_.size(); ++i) {
    if (heads_[i] == nullptr) continue;
    if (!lowest || compare_names(record_name(*heads_[i]), record_name(lowest->record)) < 0)
      lowest = entry{*heads_[i], i};
  }
  if (!lowest) return std::nullopt;
  for (std::size_t i = 0; i < heads_.size(); ++i)
    if (heads_[i] != nullptr && record_name(*heads_[i]) == record_name(lowest->record))
      heads_[i] = cursors_[i]->next();
  return lowest;
}
