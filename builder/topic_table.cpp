#include "topic_table.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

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

}  // namespace

topic_table::topic_table() = default;

topic_table::~topic_table() {
  for (topic_record* chunk : chunks_) std::free(chunk);
  std::free(slots_);
}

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

bool topic_table::insert(const topic_record& record) {
  std::size_t capacity = slots_ ? std::size_t{1} << index_bits_ : 0;
  if ((size_ + 1) * 5 > capacity * 4 && index_bits_ < last_index_bits)
    grow_index();  // keeps the load at most 0.8
  std::uint64_t hash = hash_name(record);
  std::uint32_t& slot = find_slot(record, hash);
  if (slot != 0) return false;
  if ((size_ & (chunk_records - 1)) == 0)
    chunks_.push_back(static_cast<topic_record*>(xcalloc(chunk_records, sizeof(topic_record))));
  record_at(size_) = record;
  ++size_;
  slot = (tag_of(hash) << index_bits_) | static_cast<std::uint32_t>(size_);
  return true;
}

void topic_table::grow_index() {
  index_bits_ = slots_ ? index_bits_ + 1 : first_index_bits;
  std::free(slots_);
  slots_ = static_cast<std::uint32_t*>(xcalloc(std::size_t{1} << index_bits_, sizeof *slots_));
  for (std::size_t index = 0; index < size_; ++index) {
    const topic_record& record = record_at(index);
    std::uint64_t hash = hash_name(record);
    find_slot(record, hash) = (tag_of(hash) << index_bits_) | static_cast<std::uint32_t>(index + 1);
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

void topic_table::for_each_in_order(const std::function<void(const topic_record&)>& visit) {
  std::free(slots_);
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
