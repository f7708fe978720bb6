#include "shown_topics.h"

#include <algorithm>
#include <array>
#include <bit>
#include <memory>
#include <utility>

#include "diagnostics.h"
#include "name_merge.h"

namespace {

// Puts the keys in the order of file slot and offset: an LSD radix sort, a
// byte a pass, first by the offset, then, stably, by the slot. Only the
// keys move, never the records, whose memory costs more to move than to
// find. Offsets count as unsigned: a negative one, which only a damaged
// index holds, goes last.
void sort_by_slot_and_offset(std::vector<placed_key>& keys,
                             const std::vector<std::uint32_t>& slot_of, std::uint32_t slots) {
  auto spare = std::make_unique_for_overwrite<placed_key[]>(keys.size());
  placed_key* from = keys.data();
  placed_key* to = spare.get();
  auto digit_pass = [&](auto digit) {
    std::array<std::size_t, 256> start{};
    for (std::size_t i = 0; i < keys.size(); ++i) ++start[digit(from[i])];
    if (std::find(start.begin(), start.end(), keys.size()) != start.end()) return;  // one digit
    std::size_t total = 0;
    for (std::size_t& count : start) total += std::exchange(count, total);
    for (std::size_t i = 0; i < keys.size(); ++i) to[start[digit(from[i])]++] = from[i];
    std::swap(from, to);
  };
  if (!std::is_sorted(keys.begin(), keys.end()))
    for (unsigned shift = 32; shift < 64; shift += 8)
      digit_pass([shift](placed_key key) { return (key >> shift) & 0xFF; });
  const auto slot_bits = slots > 1 ? static_cast<unsigned>(std::bit_width(slots - 1)) : 0;
  for (unsigned shift = 0; shift < slot_bits; shift += 8)
    digit_pass([&, shift](placed_key key) {
      return (slot_of[static_cast<std::uint32_t>(key)] >> shift) & 0xFF;
    });
  if (from != keys.data()) std::copy(from, from + keys.size(), keys.data());
}

}  // namespace

shown_topics shown_on(const std::vector<path_index>& path) {
  shown_topics shown;
  std::vector<std::uint32_t> first_slot;
  std::size_t slots = 0, most = 0;
  for (const path_index& entry : path) {
    first_slot.push_back(static_cast<std::uint32_t>(slots));
    slots += static_cast<std::size_t>(entry.index.header().file_count);
    most += static_cast<std::size_t>(entry.index.header().topic_count);
  }
  // No more names than all indexes hold.
  shown.topics.reserve(most);
  shown.by_offset.reserve(most);
  // Each record's slot is kept only when there are slots to sort by: with
  // one help file, as most runs have, filling it would cost a tenth of the
  // whole search.
  std::vector<std::uint32_t> slot_of;
  if (slots > 1) slot_of.reserve(most);
  std::vector<std::size_t> counts(slots, 0);
  name_merge merge(path);
  while (auto entry = merge.next()) {
    const help_index& index = path[entry->index].index;
    std::int32_t number = entry->record->file_number;
    if (number < 0 || number >= index.header().file_count)
      fatal("%s is no help index file", index.path());
    std::uint32_t slot = first_slot[entry->index] + static_cast<std::uint32_t>(number);
    auto position = static_cast<std::uint32_t>(shown.topics.size());
    shown.by_offset.push_back(make_placed_key(entry->record->offset, position));
    shown.topics.push_back(*entry->record);
    if (slots > 1) slot_of.push_back(slot);
    ++counts[slot];
  }
  sort_by_slot_and_offset(shown.by_offset, slot_of, static_cast<std::uint32_t>(slots));
  const placed_key* first = shown.by_offset.data();
  for (std::size_t index = 0; index < path.size(); ++index)
    for (std::int32_t number = 0; number < path[index].index.header().file_count; ++number) {
      std::size_t count = counts[first_slot[index] + static_cast<std::uint32_t>(number)];
      if (count == 0) continue;
      shown.files.push_back({index, number, std::span(first, count)});
      first += count;
    }
  return shown;
}
