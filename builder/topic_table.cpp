#include "topic_table.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "diagnostics.h"
#include "name_sort.h"

namespace {

constexpr unsigned first_index_bits = 12;
// A slot keeps at least one bit of hash, and a table of 2^31 slots can
// index every record an index may hold.
constexpr unsigned last_index_bits = 31;

// Hash indexes are mapped and unmapped directly: each one outgrows the
// last, and the memory of the old one goes back to the system at once.
std::uint32_t* allocate_slots(std::size_t count) {
  std::size_t bytes = count * sizeof(std::uint32_t);
  void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) fatal_errno();
  return static_cast<std::uint32_t*>(block);
}

void release_slots(std::uint32_t* slots, std::size_t count) {
  if (slots != nullptr) ::munmap(slots, count * sizeof(std::uint32_t));
}

}  // namespace

topic_table::topic_table(redefinition_visitor on_redefined)
    : on_redefined_(std::move(on_redefined)), key_(name_key::random()) {}

topic_table::~topic_table() { release_slots(slots_, slot_count()); }

std::size_t topic_table::slot_count() const { return slots_ ? std::size_t{1} << index_bits_ : 0; }

// The slot that holds a record of this name, or the empty slot where it
// belongs.
std::uint32_t& topic_table::find_slot(const topic_record& record, std::uint64_t hash) {
  std::size_t mask = (std::size_t{1} << index_bits_) - 1;
  std::uint32_t tag = tag_of(hash);
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    std::uint32_t& slot = slots_[i];
    if (slot == 0) return slot;
    if ((slot >> index_bits_) == tag && same_name(records_[(slot & mask) - 1], record)) return slot;
  }
}

std::uint32_t topic_table::tag_of(std::uint64_t hash) const {
  return static_cast<std::uint32_t>(hash >> (32 + index_bits_));
}

void topic_table::insert(const topic_record& record) {
  pending_insert& next = pending_[pending_count_++];
  next.record = record;
  next.hash = hash_name(record, key_);
  if (slots_ != nullptr) __builtin_prefetch(&slots_[next.hash & (slot_count() - 1)]);
  if (pending_count_ == pending_.size()) flush();
}

void topic_table::flush() {
  for (std::size_t i = 0; i < pending_count_; ++i) add(pending_[i].record, pending_[i].hash);
  pending_count_ = 0;
}

void topic_table::add(const topic_record& record, std::uint64_t hash) {
  if ((records_.size() + 1) * 5 > slot_count() * 4 && index_bits_ < last_index_bits)
    grow_index();  // keeps the load at most 0.8
  std::uint32_t& slot = find_slot(record, hash);
  if (slot != 0) {
    on_redefined_(record, records_[(slot & ((std::size_t{1} << index_bits_) - 1)) - 1]);
    return;
  }
  records_.push_back(record);
  slot = (tag_of(hash) << index_bits_) | static_cast<std::uint32_t>(records_.size());
}

// Enters every record into a table of twice the size, with the slots of the
// records a little ahead fetched while the current one is placed.
void topic_table::grow_index() {
  unsigned bits = slots_ ? index_bits_ + 1 : first_index_bits;
  release_slots(slots_, slot_count());
  index_bits_ = bits;
  slots_ = allocate_slots(std::size_t{1} << index_bits_);
  std::size_t mask = slot_count() - 1;

  constexpr std::size_t ahead = 16;
  std::array<std::uint64_t, ahead> hashes;
  auto fetch = [&](std::size_t index) {
    hashes[index % ahead] = hash_name(records_[index], key_);
    __builtin_prefetch(&slots_[hashes[index % ahead] & mask]);
  };
  for (std::size_t index = 0; index < std::min(ahead, records_.size()); ++index) fetch(index);
  for (std::size_t index = 0; index < records_.size(); ++index) {
    std::uint64_t hash = hashes[index % ahead];
    if (index + ahead < records_.size()) fetch(index + ahead);
    find_slot(records_[index], hash) =
        (tag_of(hash) << index_bits_) | static_cast<std::uint32_t>(index + 1);
  }
}

void topic_table::for_each_in_order(const record_visitor& visit) {
  flush();
  release_slots(slots_, slot_count());
  slots_ = nullptr;
  std::span<topic_record> all = records_.all();
  sort_by_name(all);
  for (const topic_record& record : all) visit(record);
}
