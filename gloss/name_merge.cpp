#include "name_merge.h"

name_merge::name_merge(const std::vector<path_index>& indexes, std::string_view from)
    : indexes_(indexes) {
  for (const path_index& entry : indexes) {
    auto first = first_not_below(entry.index, from).position;
    cursors_.push_back(std::make_unique<record_cursor>(entry.index, first));
    heads_.push_back(next_usable(cursors_.size() - 1));
  }
}

const topic_record* name_merge::next_usable(std::size_t i) {
  const topic_record* record;
  while ((record = cursors_[i]->next()) != nullptr &&
         indexes_[i].help_file_of(*record) == nullptr) {
  }
  return record;
}

// The lowest head wins, the first index on a tie; every head of that name
// moves on, so that the name comes once. They move on at the next call: a
// cursor's next record may take the place of the one given.
const name_merge::entry* name_merge::next() {
  for (std::size_t i : given_) heads_[i] = next_usable(i);
  given_.clear();
  const topic_record* lowest = nullptr;
  std::size_t lowest_index = 0;
  for (std::size_t i = 0; i < heads_.size(); ++i) {
    if (heads_[i] == nullptr) continue;
    if (lowest == nullptr || compare_names(record_name(*heads_[i]), record_name(*lowest)) < 0) {
      lowest = heads_[i];
      lowest_index = i;
    }
  }
  if (lowest == nullptr) return nullptr;
  for (std::size_t i = lowest_index; i < heads_.size(); ++i)
    if (heads_[i] != nullptr && record_name(*heads_[i]) == record_name(*lowest))
      given_.push_back(i);
  current_ = {lowest, lowest_index};
  return &current_;
}
