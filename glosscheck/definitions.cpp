/*
 * Gives each distinct name a number through a hash table with linear probing and keeps, under that
 * number, where the name was first defined. enter finds or adds the name, using slots_,
 * name_places_ and names_; place then records or looks up the position in first_places_ and
 * paths_. Both number first definitions by the order of appending, so their calls must come in the
 * same order, and begin_file must run before the first place.
 */
#include "definitions.h"

#include <cstring>
#include <functional>

#include "diagnostics.h"

namespace {

constexpr std::size_t first_slots = 1024;  // a power of two

std::uint32_t tag_of(std::uint64_t slot) { return static_cast<std::uint32_t>(slot >> 32); }
std::size_t index_of(std::uint64_t slot) {
  return static_cast<std::size_t>(slot & 0xffffffffu) - 1;
}

}  // namespace

definitions::definitions() {
  if (!slots_.resize(first_slots)) fatal_errno();  // a new mapping holds zeros
}

void definitions::begin_file(std::string_view shown_path) { paths_.emplace_back(shown_path); }

std::uint64_t definitions::hash_of(std::string_view name) {
  return std::hash<std::string_view>{}(name);
}

std::string_view definitions::name_of(const name_place& place) const {
  return std::string_view(names_.data() + place.start, place.size);
}

std::optional<std::string> definitions::define(std::string_view name, long line) {
  bool is_first = false;
  std::uint32_t first = enter(name, hash_of(name), is_first);
  return place(first, is_first, line);
}

std::uint32_t definitions::enter(std::string_view name, std::uint64_t hash, bool& is_first) {
  auto tag = static_cast<std::uint32_t>(hash >> 32);
  std::size_t mask = slots_.size() - 1;
  std::size_t at = tag & mask;
  // An empty slot ends the probe, and grow sees to it that there is one. Equal tags do not prove
  // equal names, so the bytes are compared too.
  for (; slots_[at] != 0; at = (at + 1) & mask) {
    if (tag_of(slots_[at]) != tag) continue;
    std::size_t index = index_of(slots_[at]);
    if (name_of(name_places_[index]) == name) {
      is_first = false;
      return static_cast<std::uint32_t>(index);
    }
  }
  std::size_t start = names_.size();
  if (!name_places_.push_back({start, static_cast<std::uint8_t>(name.size())}) ||
      !names_.resize(start + name.size()))
    fatal_errno();
  std::memcpy(names_.data() + start, name.data(), name.size());
  // The count after the push is the new index plus one, so a used slot is never 0, even with tag
  // 0: the very first name, with tag 5, gives 0x500000001.
  slots_[at] = std::uint64_t{tag} << 32 | name_places_.size();
  if (2 * name_places_.size() > slots_.size()) grow();  // at most half full keeps probes short
  is_first = true;
  return static_cast<std::uint32_t>(name_places_.size() - 1);
}

std::optional<std::string> definitions::place(std::uint32_t first, bool is_first, long line) {
  if (is_first) {
    // Firsts come in the order enter numbered them.
    if (!first_places_.push_back({line, static_cast<std::uint32_t>(paths_.size() - 1)}))
      fatal_errno();
    return std::nullopt;
  }
  const first_place& where = first_places_[first];
  return paths_[where.file] + ":" + std::to_string(where.line);
}

void definitions::grow() {
  mapped_array<std::uint64_t> old;
  if (!old.resize(slots_.size() * 2)) fatal_errno();
  old.swap(slots_);
  std::size_t mask = slots_.size() - 1;
  // The names are distinct already, so the tag alone finds a free slot and no name is read.
  for (std::uint64_t slot : old.all()) {
    if (slot == 0) continue;
    std::size_t at = tag_of(slot) & mask;
    while (slots_[at] != 0) at = (at + 1) & mask;
    slots_[at] = slot;
  }
}
