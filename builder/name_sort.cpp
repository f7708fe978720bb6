#include "name_sort.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Below this many records, comparing beats counting.
constexpr std::size_t few_records = 48;

unsigned char byte_at(const topic_record& record, std::size_t depth) {
  return static_cast<unsigned char>(record.name[depth]);
}

// Sorts records that agree on their first depth bytes: distributes them in
// place into one bucket per byte value at depth (an American flag sort),
// then sorts each bucket on the next byte. Bucket 0 holds names that end
// here, of which there is at most one, the names being all different.
void radix_sort(std::span<topic_record> records, std::size_t depth) {
  if (records.size() < few_records || depth == name_size) {
    std::sort(records.begin(), records.end(), name_less);
    return;
  }
  std::array<std::size_t, 256> count{};
  for (const topic_record& record : records) ++count[byte_at(record, depth)];

  std::array<std::size_t, 256> next, end;
  std::size_t start = 0;
  for (std::size_t b = 0; b < 256; ++b) {
    next[b] = start;
    start += count[b];
    end[b] = start;
  }
  for (std::size_t b = 0; b < 256; ++b) {
    while (next[b] < end[b]) {
      unsigned char value = byte_at(records[next[b]], depth);
      if (value == b)
        ++next[b];
      else
        std::swap(records[next[b]], records[next[value]++]);
    }
  }
  start = count[0];
  for (std::size_t b = 1; b < 256; start += count[b++])
    if (count[b] > 1) radix_sort(records.subspan(start, count[b]), depth + 1);
}

}  // namespace

// Help files written in name order give nearly sorted records, but for the
// few topics defined out of place. Those are moved aside, leaving a sorted
// run in front, then sorted and merged back. Returns false, with records
// still a permutation of the input, when too many are out of place.
bool merge_out_of_place(std::span<topic_record> records) {
  constexpr std::size_t longest_outlier_run = 8;
  std::vector<topic_record> aside;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const topic_record next = records[i];
    if (kept == 0 || name_less(records[kept - 1], next)) {
      records[kept++] = next;
      continue;
    }
    // A descent: either the records kept last stand too high (when the
    // record after this one is below them too) or this one stands too low.
    std::size_t above = 0;
    while (above < longest_outlier_run && above < kept &&
           name_less(next, records[kept - 1 - above]))
      ++above;
    bool last_kept_too_high =
        i + 1 == records.size() || name_less(records[i + 1], records[kept - 1]);
    if (last_kept_too_high && above < longest_outlier_run) {
      aside.insert(aside.end(), records.begin() + static_cast<long>(kept - above),
                   records.begin() + static_cast<long>(kept));
      kept -= above;
      records[kept++] = next;
    } else {
      aside.push_back(next);
    }
    if (aside.size() > records.size() / 16) {
      std::copy(aside.begin(), aside.end(), records.begin() + static_cast<long>(kept));
      return false;
    }
  }
  radix_sort(aside, 0);
  // Merge from the back into the room that the records set aside left.
  std::size_t out = records.size();
  while (!aside.empty()) {
    if (kept > 0 && name_less(aside.back(), records[kept - 1])) {
      records[--out] = records[--kept];
    } else {
      records[--out] = aside.back();
      aside.pop_back();
    }
  }
  return true;
}

void sort_by_name(std::span<topic_record> records) {
  if (std::is_sorted(records.begin(), records.end(), name_less)) return;
  if (!merge_out_of_place(records)) radix_sort(records, 0);
}
