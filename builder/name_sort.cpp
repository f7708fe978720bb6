#include "name_sort.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

// Below this many records, comparing beats counting.
constexpr std::size_t few_records = 48;

std::uint64_t big_endian_word(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
  return word;
}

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

bool name_less(const topic_record& a, const topic_record& b) {
  for (std::size_t i = 0; i < name_size; i += 8) {
    std::uint64_t x = big_endian_word(&a.name[i]);
    std::uint64_t y = big_endian_word(&b.name[i]);
    if (x != y) return x < y;
  }
  return false;
}

void sort_by_name(std::span<topic_record> records) {
  if (!std::is_sorted(records.begin(), records.end(), name_less)) radix_sort(records, 0);
}
