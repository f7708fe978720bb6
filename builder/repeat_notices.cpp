#include "repeat_notices.h"

#include <bit>
#include <cstring>

namespace {

constexpr std::uint64_t same_name_mark = 0;  // low bit of the first number
constexpr std::uint64_t new_name_mark = 1;   // low two bits...
constexpr std::uint64_t new_file_mark = 3;   // ...with the file given too

// A hash of a name, from its first and its last eight bytes (all of a name
// of up to 16) and its length: a name that differs from another only in
// the middle shares its slot and tag, and is told from it by the names'
// comparison. The bytes are read where the scan found them, eight from its
// start whatever its length, as soon as it is found: read from the record
// built from it, they would wait for its bytes to be stored.
std::uint64_t name_hash(std::string_view name) {
  std::uint64_t first, last = 0;
  std::memcpy(&first, name.data(), sizeof first);
  if (name.size() >= sizeof first) {
    std::memcpy(&last, name.data() + name.size() - sizeof last, sizeof last);
  } else {
    unsigned unused = 8 * static_cast<unsigned>(sizeof first - name.size());
    if constexpr (std::endian::native == std::endian::little)
      first &= ~std::uint64_t{0} >> unused;
    else
      first &= ~std::uint64_t{0} << unused;
  }
  std::uint64_t hash = (first * 0xc2b2ae3d27d4eb4f) ^ (last * 0x165667b19e3779f9) ^ name.size();
  return (hash ^ (hash >> 32)) * 0x9e3779b97f4a7c15;
}

}  // namespace

bool repeat_notices::put(std::uint64_t value) {
  while (value >= 0x80) {
    if (!bytes_.push_back(static_cast<std::uint8_t>(value | 0x80))) return false;
    value >>= 7;
  }
  return bytes_.push_back(static_cast<std::uint8_t>(value));
}

bool repeat_notices::add(std::uint32_t name, std::int32_t file, std::int32_t offset) {
  bool ok;
  if (file != last_file_)
    ok = put(std::uint64_t{name} << 2 | new_file_mark) && put(static_cast<std::uint32_t>(file)) &&
         put(static_cast<std::uint32_t>(offset));
  else if (name != last_name_)
    ok = put(std::uint64_t{name} << 2 | new_name_mark) &&
         put(static_cast<std::uint32_t>(offset - last_offset_));
  else
    ok = put(static_cast<std::uint64_t>(offset - last_offset_) << 1 | same_name_mark);
  last_file_ = file;
  last_offset_ = offset;
  last_name_ = name;
  return ok;
}

bool repeat_notices::add_name(const topic_record& record, std::uint32_t& number) {
  number = static_cast<std::uint32_t>(names_.size());
  return names_.push_back(record);
}

std::uint64_t repeat_notices::reader::number() {
  std::uint64_t value = 0;
  for (unsigned shift = 0;; shift += 7) {
    std::uint8_t byte = from_.bytes_[at_++];
    value |= std::uint64_t{byte & 0x7fu} << shift;
    if (byte < 0x80) return value;
  }
}

void repeat_notices::reader::read() {
  if (at_ == from_.bytes_.size()) {
    done_ = true;
    return;
  }
  std::uint64_t first = number();
  if ((first & 1) == same_name_mark) {
    offset_ += static_cast<std::int32_t>(first >> 1);
    return;
  }
  name_ = static_cast<std::uint32_t>(first >> 2);
  if ((first & 3) == new_file_mark) {
    file_ = static_cast<std::int32_t>(number());
    offset_ = static_cast<std::int32_t>(number());
  } else {
    offset_ += static_cast<std::int32_t>(number());
  }
}

void repeat_cache::counted(bool found) {
  found_in_trial_ += found ? 1 : 0;
  if (--trial_left_ != 0) return;
  if (found_in_trial_ < repeats_to_go_on) resting_ = rest_headers;
  trial_left_ = trial_headers;
  found_in_trial_ = 0;
}

bool repeat_cache::look(std::string_view name, const topic_record& record, std::size_t index,
                        const mapped_array<topic_record>& records, repeat_notices& notices,
                        bool& ok) {
  std::uint64_t hash = name_hash(name);
  slot& at = slots_[hash >> (64 - slot_bits)];
  auto tag = static_cast<std::uint32_t>(hash >> (32 - slot_bits));
  ok = true;
  if (at.tag == tag && at.holder != 0) {
    std::uint32_t number = at.holder & ~named_bit;
    if (at.holder & named_bit) {
      if (same_name(notices.name(number), record)) {
        counted(true);
        ok = notices.add(number, record.file_number, record.offset);
        return true;
      }
    } else if (std::size_t held = at.holder - 1;
               held < records.size() && same_name(records[held], record)) {
      // The first repeat of the worker's record: its name is numbered
      // for the notices, and the slot points at it there from now on.
      if (!notices.add_name(records[held], number)) {
        ok = false;
        return true;
      }
      at.holder = number < named_bit ? number | named_bit : 0;
      counted(true);
      ok = notices.add(number, record.file_number, record.offset);
      return true;
    }
  }
  at.tag = tag;
  at.holder = index + 1 < named_bit ? static_cast<std::uint32_t>(index + 1) : 0;
  counted(false);
  return false;
}
