/*
 * Merges several lists of notices, each already in scan order, into one stream on standard error.
 * A queue holds the indexes of the lists that still have notices, the earliest next place on top;
 * each round takes one list, formats its notice, advances it and queues it again. Text gathers in
 * a buffer that goes out when full and on return.
 */
#include "notices.h"

#include <array>
#include <cstdio>
#include <optional>
#include <queue>
#include <string_view>
#include <utility>

namespace {

// Notices can come by the hundred thousand: they are put together here and
// handed to the stream in large blocks.
class notice_lines {
 public:
  ~notice_lines() { std::fwrite(text_.data(), 1, used_, stderr); }
  void add(std::string_view name, std::string_view what) {
    // The 1 is for the opening quote; what brings the closing one and the newline.
    if (used_ + 1 + name.size() + what.size() > text_.size()) {
      std::fwrite(text_.data(), 1, used_, stderr);
      used_ = 0;
    }
    text_[used_++] = '"';
    used_ += name.copy(&text_[used_], name.size());
    used_ += what.copy(&text_[used_], what.size());
  }

 private:
  std::array<char, 1 << 16> text_;
  std::size_t used_ = 0;
};

}  // namespace

void write_notices(std::span<const scan_results> found,
                   const std::vector<std::vector<redefinition>>& redefinitions,
                   std::span<const topic_record> sorted, const input_place& before) {
  // Every list is in scan order: merged by the place of each list's next
  // notice. A worker's repeats are read as they are told.
  struct list {
    const too_long_name* too_long = nullptr;
    const redefinition* again = nullptr;
    std::optional<repeat_notices::reader> repeats{};
    std::size_t next = 0, size = 0;
    input_place place() const {
      if (repeats) return {repeats->file(), repeats->offset()};
      return too_long ? too_long[next].place : input_place{again[next].file, again[next].offset};
    }
    bool step() {
      if (repeats) return repeats->next(), !repeats->done();
      return ++next < size;
    }
  };
  std::vector<list> lists;
  for (const scan_results& part : found) {
    // Empty lists are left out, as place() reads the next notice without a check.
    if (!part.too_long.empty())
      lists.push_back({.too_long = part.too_long.data(), .size = part.too_long.size()});
    if (!part.repeats.empty()) lists.push_back({.repeats = repeat_notices::reader(part.repeats)});
  }
  for (const std::vector<redefinition>& part : redefinitions)
    if (!part.empty()) lists.push_back({.again = part.data(), .size = part.size()});

  // The queue keeps its greatest element on top, so the comparison is reversed to bring up the
  // earliest place.
  auto later = [&](std::size_t a, std::size_t b) { return lists[b].place() < lists[a].place(); };
  notice_lines lines;
  std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(later)> next(later);
  for (std::size_t i = 0; i < lists.size(); ++i) next.push(i);
  while (!next.empty()) {
    std::size_t i = next.top();
    // Taken out before step() changes its place: the queue's order rests on the places of the
    // lists in it.
    next.pop();
    list& from = lists[i];
    // Not queued again: the rest of this list lies no earlier, so it is dropped whole.
    if (!(from.place() < before)) continue;
    if (from.repeats) {
      lines.add(from.repeats->name(), "\" is redefined\n");
    } else if (from.too_long) {
      const too_long_name& name = from.too_long[from.next];
      lines.add({name.name.data(), name.length}, "\" is too long, ignored\n");
    } else {
      lines.add(record_name(sorted[from.again[from.next].index]), "\" is redefined\n");
    }
    if (from.step()) next.push(i);
  }
}
