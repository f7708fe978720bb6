#include "list_topics.h"

#include <cstdio>

#include "diagnostics.h"

namespace {

// The first record whose name is not below prefix, by binary search.
// Invariant: every record below lo has a name lower than prefix, every
// record from hi on a name at least as high; both hold at the start, with
// lo = 0 and hi = T, and each step moves one of them past mid, so the
// range shrinks until lo = hi, which is the answer.
std::int32_t first_not_below(const help_index& index, std::string_view prefix) {
  std::int32_t lo = 0;
  std::int32_t hi = index.header().topic_count;
  while (lo < hi) {
    std::int32_t mid = lo + (hi - lo) / 2;
    if (compare_names(record_name(index.record(mid)), prefix) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

void print_line(std::string_view name) {
  if (std::fwrite(name.data(), 1, name.size(), stdout) != name.size() || std::putchar('\n') == EOF)
    fatal_errno();
}

}  // namespace

void list_topics(const help_index& index, std::string_view prefix) {
  for (std::int32_t i = first_not_below(index, prefix); i < index.header().topic_count; ++i) {
    topic_record record = index.record(i);
    std::string_view name = record_name(record);
    if (!name.starts_with(prefix)) return;
    print_line(name);
  }
}
