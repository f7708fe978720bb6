#include "topic_table.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "diagnostics.h"

namespace {

constexpr unsigned chunk_bits = 16;
constexpr std::size_t chunk_records = std::size_t{1} << chunk_bits;
constexpr unsigned first_index_bits = 12;
// A slot keeps at least one bit of hash, and a table of 2^31 slots can
// index every record an index may hold.
constexpr unsigned last_index_bits = 31;

std::uint64_t load_word(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

std::uint64_t big_endian(std::uint64_t word) {
  if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(word);
  return word;
}

// Names are NUL-padded, so comparing the fields as four big-endian words
// is the byte-wise unsigned comparison of the names.
bool name_less(const topic_record& a, const topic_record& b) {
  for (std::size_t i = 0; i < name_size; i += 8) {
    std::uint64_t x = big_endian(load_word(&a.name[i]));
    std::uint64_t y = big_endian(load_word(&b.name[i]));
    if (x != y) return x < y;
  }
  return false;
}

bool same_name(const topic_record& a, const topic_record& b) {
  return std::memcmp(a.name.data(), b.name.data(), name_size) == 0;
}

std::uint64_t hash_name(const topic_record& record) {
  std::uint64_t hash = 0;
  for (std::size_t i = 0; i < name_size; i += 8)
    hash = std::rotl((hash ^ load_word(&record.name[i])) * 0x9E3779B97F4A7C15u, 29);
  hash ^= hash >> 33;  // the finaliser of MurmurHash3: every bit counts
  hash *= 0xFF51AFD7ED558CCDu;
  hash ^= hash >> 33;
  hash *= 0xC4CEB9FE1A85EC53u;
  return hash ^ (hash >> 33);
}

// The hash index is probed at random: with huge pages, a probe of a large
// table costs one cache miss instead of a cache miss and a page walk.
std::uint32_t* allocate_slots(std::size_t count) {
  std::size_t bytes = count * sizeof(std::uint32_t);
  void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) fatal_errno();
#ifdef MADV_HUGEPAGE
  ::madvise(block, bytes, MADV_HUGEPAGE);  // a hint: without it, all still works
#endif
  return static_cast<std::uint32_t*>(block);
}

void release_slots(std::uint32_t* slots, std::size_t count) {
  if (slots != nullptr) ::munmap(slots, count * sizeof(std::uint32_t));
}

}  // namespace

topic_table::topic_table(record_visitor on_redefined) : on_redefined_(std::move(on_redefined)) {}

topic_table::~topic_table() {
  for (topic_record* chunk : chunks_) std::free(chunk);
  release_slots(slots_, slot_count());
}

std::size_t topic_table::slot_count() const { return slots_ ? std::size_t{1} << index_bits_ : 0; }

topic_record& topic_table::record_at(std::size_t index) {
  return chunks_[index >> chunk_bits][index & (chunk_records - 1)];
}

// The slot that holds a record of this name, or the empty slot where it
// belongs.
std::uint32_t& topic_table::find_slot(const topic_record& record, std::uint64_t hash) {
  std::size_t mask = (std::size_t{1} << index_bits_) - 1;
  std::uint32_t tag = tag_of(hash);
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    std::uint32_t& slot = slots_[i];
    if (slot == 0) return slot;
    if ((slot >> index_bits_) == tag && same_name(record_at((slot & mask) - 1), record))
      return slot;
  }
}

std::uint32_t topic_table::tag_of(std::uint64_t hash) const {
  return static_cast<std::uint32_t>(hash >> (32 + index_bits_));
}

void topic_table::insert(const topic_record& record) {
  pending_insert& next = pending_[pending_count_++];
  next.record = record;
  next.hash = hash_name(record);
  if (slots_ != nullptr) __builtin_prefetch(&slots_[next.hash & (slot_count() - 1)]);
  if (pending_count_ == pending_.size()) flush();
}

void topic_table::flush() {
  for (std::size_t i = 0; i < pending_count_; ++i) add(pending_[i].record, pending_[i].hash);
  pending_count_ = 0;
}

void topic_table::add(const topic_record& record, std::uint64_t hash) {
  if ((size_ + 1) * 5 > slot_count() * 4 && index_bits_ < last_index_bits)
    grow_index();  // keeps the load at most 0.8
  std::uint32_t& slot = find_slot(record, hash);
  if (slot != 0) {
    on_redefined_(record);
    return;
  }
  if (size_ == std::numeric_limits<std::int32_t>::max()) {
    errno = EOVERFLOW;  // the topic count is stored in 32 bits
    fatal_errno();
  }
  if ((size_ & (chunk_records - 1)) == 0)
    chunks_.push_back(static_cast<topic_record*>(xcalloc(chunk_records, sizeof(topic_record))));
  record_at(size_) = record;
  ++size_;
  slot = (tag_of(hash) << index_bits_) | static_cast<std::uint32_t>(size_);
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
    hashes[index % ahead] = hash_name(record_at(index));
    __builtin_prefetch(&slots_[hashes[index % ahead] & mask]);
  };
  for (std::size_t index = 0; index < std::min(ahead, size_); ++index) fetch(index);
  for (std::size_t index = 0; index < size_; ++index) {
    std::uint64_t hash = hashes[index % ahead];
    if (index + ahead < size_) fetch(index + ahead);
    find_slot(record_at(index), hash) =
        (tag_of(hash) << index_bits_) | static_cast<std::uint32_t>(index + 1);
  }
}

namespace {

struct run {
  const topic_record* next;
  const topic_record* end;
};

bool run_after(const run& a, const run& b) { return name_less(*b.next, *a.next); }

// Restores the heap order (least name on top) after the top run advanced.
void sift_down(std::vector<run>& heap) {
  std::size_t parent = 0;
  for (;;) {
    std::size_t least = parent;
    for (std::size_t child = 2 * parent + 1; child <= 2 * parent + 2 && child < heap.size();
         ++child)
      if (run_after(heap[least], heap[child])) least = child;
    if (least == parent) return;
    std::swap(heap[parent], heap[least]);
    parent = least;
  }
}

}  // namespace

void topic_table::for_each_in_order(const record_visitor& visit) {
  flush();
  release_slots(slots_, slot_count());
  slots_ = nullptr;
  std::vector<run> heap;
  for (std::size_t first = 0; first < size_; first += chunk_records) {
    topic_record* begin = &record_at(first);
    topic_record* end = begin + std::min(chunk_records, size_ - first);
    if (!std::is_sorted(begin, end, name_less)) std::sort(begin, end, name_less);
    heap.push_back({begin, end});
  }
  // Each chunk is sorted now; merging them yields the whole order.
  std::make_heap(heap.begin(), heap.end(), run_after);
  while (!heap.empty()) {
    run& top = heap.front();
    visit(*top.next);
    if (++top.next == top.end) {
      top = heap.back();
      heap.pop_back();
    }
    sift_down(heap);
  }
}
