#include "definitions.h"

#include <functional>

namespace {

constexpr std::size_t first_slots = 1024;  // a power of two

std::uint32_t tag_of(std::uint64_t slot) { return static_cast<std::uint32_t>(slot >> 32); }
std::size_t index_of(std::uint64_t slot) {
  return static_cast<std::size_t>(slot & 0xffffffffu) - 1;
}

}  // namespace

definitions::definitions() : slots_(first_slots) {}

void definitions::begin_file(std::string_view shown_path) { paths_.emplace_back(shown_path); }

std::string_view definitions::name_of(const first_definition& first) const {
  return std::string_view(names_).substr(first.name_start, first.name_size);
}

std::optional<std::string> definitions::define(std::string_view name, long line) {
  std::uint64_t hash = std::hash<std::string_view>{}(name);
  auto tag = static_cast<std::uint32_t>(hash >> 32);
  std::size_t mask = slots_.size() - 1;
  std::size_t at = tag & mask;
  for (; slots_[at] != 0; at = (at + 1) & mask) {
    if (tag_of(slots_[at]) != tag) continue;
    const first_definition& first = firsts_[index_of(slots_[at])];
    if (name_of(first) == name) return paths_[first.file] + ":" + std::to_string(first.line);
  }
  firsts_.push_back({names_.size(), line, static_cast<std::uint32_t>(paths_.size() - 1),
                     static_cast<std::uint8_t>(name.size())});
  names_.append(name);
  slots_[at] = std::uint64_t{tag} << 32 | firsts_.size();
  if (2 * firsts_.size() > slots_.size()) grow();  // at most half full keeps probes short
  return std::nullopt;
}

void definitions::grow() {
  std::vector<std::uint64_t> old(slots_.size() * 2);
  old.swap(slots_);
  std::size_t mask = slots_.size() - 1;
  for (std::uint64_t slot : old) {
    if (slot == 0) continue;
    std::size_t at = tag_of(slot) & mask;
    while (slots_[at] != 0) at = (at + 1) & mask;
    slots_[at] = slot;
  }
}
