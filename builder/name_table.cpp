#include "name_table.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>

namespace {

// A shard's first index: 4096 slots, 16 KiB.
constexpr std::size_t first_slots = std::size_t{1} << 12;
// A slot keeps at least one bit of hash, and this many slots index every
// record an index may hold.
constexpr std::size_t most_slots = (std::size_t{1} << 31) - 1;
// Shards for each worker: enough that two seldom want the same one at once.
constexpr unsigned shards_a_worker = 16;
constexpr unsigned most_shard_bits = 8;
// Input for each shard at least: a small build takes few.
constexpr std::uint64_t input_bytes_a_shard = std::uint64_t{512} << 10;

input_place place_of(const topic_record& record) { return {record.file_number, record.offset}; }

}  // namespace

// Open addressing with linear probing. A slot holds a record number + 1 in
// its low index_bits bits and hash bits above them, so that most probes
// are settled without a visit to a record; 0 is empty. A name's first slot
// is its hash's low 32 bits scaled to the slot count, which need not be a
// power of two: the index grows by half, not twice, and so stays between
// 0.53 and 0.8 full.
struct alignas(64) name_table::shard {  // alone on its cache lines
  std::mutex mutex;
  mapped_array<std::uint32_t> slots;
  unsigned index_bits = 0;  // enough for the slot count

  std::size_t first_slot(std::uint64_t hash) const {
    return static_cast<std::size_t>(((hash & 0xffffffffu) * slots.size()) >> 32);
  }
  std::size_t record_of(std::uint32_t slot) const {
    return (slot & ((std::uint32_t{1} << index_bits) - 1)) - 1;
  }
  // The hash bits kept in a slot: those above the ones that chose the shard
  // and the slot.
  std::uint32_t tag_of(std::uint64_t hash, unsigned shard_bits) const {
    return static_cast<std::uint32_t>((hash << shard_bits) >> (32 + index_bits));
  }

  // The slot of the record named as record is, or the empty one where it
  // belongs.
  std::uint32_t& find(const topic_record& record, std::uint64_t hash, unsigned shard_bits,
                      const mapped_array<topic_record>& records) {
    std::uint32_t tag = tag_of(hash, shard_bits);
    for (std::size_t i = first_slot(hash);; i = i + 1 == slots.size() ? 0 : i + 1) {
      std::uint32_t& slot = slots[i];
      if (slot == 0) return slot;
      if ((slot >> index_bits) == tag && same_name(records[record_of(slot)], record)) return slot;
    }
  }

  // Makes room for one more record, keeping the load at most 0.8: the
  // slots are made anew, half as many again, from the records.
  bool room_for(std::size_t records_after, unsigned shard_bits, const name_key& key,
                const mapped_array<topic_record>& records) {
    if (!slots.empty() && records_after * 5 <= slots.size() * 4) return true;
    if (slots.size() >= most_slots) return true;
    std::size_t count =
        slots.empty() ? first_slots : std::min(most_slots, slots.size() + slots.size() / 2);
    if (!slots.resize(count, false)) return false;
    // Written before it is read: a page first read is the shared page of
    // zeros, and writing it then costs every CPU of the process a flush.
    std::memset(slots.data(), 0, slots.size() * sizeof(std::uint32_t));
    index_bits = static_cast<unsigned>(std::bit_width(count));
    // The slots of the records a little ahead are fetched while the current
    // one is placed.
    constexpr std::size_t ahead = 16;
    std::array<std::uint64_t, ahead> hashes;
    auto fetch = [&](std::size_t i) {
      hashes[i % ahead] = hash_name(records[i], key);
      __builtin_prefetch(slots.data() + first_slot(hashes[i % ahead]));
    };
    for (std::size_t i = 0; i < std::min(ahead, records.size()); ++i) fetch(i);
    for (std::size_t i = 0; i < records.size(); ++i) {
      std::uint64_t hash = hashes[i % ahead];
      if (i + ahead < records.size()) fetch(i + ahead);
      find(records[i], hash, shard_bits, records) =
          tag_of(hash, shard_bits) << index_bits | static_cast<std::uint32_t>(i + 1);
    }
    return true;
  }
};

// Shards enough that workers seldom meet at one, but no more than the
// inputs have room for: each costs its mappings and first slots, which
// would outweigh a small build. One worker takes one shard: its records
// are then the whole array to sort, where they lie.
static unsigned shard_bits_for(unsigned workers, std::uint64_t input_bytes) {
  std::uint64_t shards = std::min<std::uint64_t>(std::uint64_t{workers} * shards_a_worker,
                                                 input_bytes / input_bytes_a_shard);
  if (workers <= 1 || shards <= 1) return 0;
  return std::min<unsigned>(most_shard_bits, std::bit_width(shards) - 1);
}

name_table::name_table(unsigned workers, std::uint64_t input_bytes)
    : shard_bits_(shard_bits_for(workers, input_bytes)),
      key_(name_key::random()),
      shards_(new shard[std::size_t{1} << shard_bits_]),
      parts_(std::size_t{1} << shard_bits_) {
  // Each shard's first mappings are made here, by one thread: many workers
  // making them at once would wait for each other in the system. What
  // fails here is tried again, and reported, by the first name entered.
  for (std::size_t s = 0; s < parts_.size(); ++s) {
    shards_[s].room_for(1, shard_bits_, key_, parts_[s].records);
    parts_[s].records.reserve(1);
  }
}

name_table::~name_table() = default;

bool name_table::enter(std::span<const topic_record> records, std::span<const std::uint64_t> hashes,
                       std::span<entered> out, std::vector<std::uint32_t>& by_shard) {
  std::size_t shards = parts_.size();
  // The records in order of their shards, so that each shard is locked once.
  by_shard.resize(records.size());
  std::vector<std::size_t> start(shards + 1);
  auto shard_of = [&](std::uint64_t hash) {
    return shard_bits_ == 0 ? std::size_t{0} : static_cast<std::size_t>(hash >> (64 - shard_bits_));
  };
  for (std::uint64_t hash : hashes) ++start[shard_of(hash) + 1];
  for (std::size_t s = 0; s < shards; ++s) start[s + 1] += start[s];
  std::vector<std::size_t> next(start.begin(), start.end() - 1);
  for (std::size_t i = 0; i < records.size(); ++i)
    by_shard[next[shard_of(hashes[i])]++] = static_cast<std::uint32_t>(i);

  std::vector<std::uint32_t> waiting;  // shards with records still to enter
  for (std::size_t s = 0; s < shards; ++s)
    if (start[s] != start[s + 1]) waiting.push_back(static_cast<std::uint32_t>(s));
  // The shards free now first, in passes; when none is, the first one left,
  // waited for.
  while (!waiting.empty()) {
    std::size_t kept = 0;
    bool entered_any = false;
    for (std::uint32_t s : waiting) {
      std::unique_lock lock(shards_[s].mutex, std::defer_lock);
      if (!lock.try_lock()) {
        if (entered_any || s != waiting.back()) {
          waiting[kept++] = s;
          continue;
        }
        lock.lock();
      }
      std::span<const std::uint32_t> these(&by_shard[start[s]], start[s + 1] - start[s]);
      if (!enter_shard(s, records, hashes, out, these)) return false;
      entered_any = true;
    }
    waiting.resize(kept);
  }
  return true;
}

bool name_table::enter_shard(std::size_t s, std::span<const topic_record> records,
                             std::span<const std::uint64_t> hashes, std::span<entered> out,
                             std::span<const std::uint32_t> these) {
  shard& table = shards_[s];
  record_part& part = parts_[s];
  // Most probes are cache misses: a name's first slot is fetched well
  // ahead of its probe, and a little ahead, once that slot is there, the
  // record it names when its hash bits match.
  constexpr std::size_t far = 16, near = 6;
  auto first_slot = [&](std::size_t k) {
    return table.slots.data() + table.first_slot(hashes[these[k]]);
  };
  for (std::size_t k = 0; k < these.size(); ++k) {
    if (k + far < these.size() && !table.slots.empty()) __builtin_prefetch(first_slot(k + far));
    if (k + near < these.size() && !table.slots.empty()) {
      std::uint32_t slot = *first_slot(k + near);
      if (slot != 0 &&
          (slot >> table.index_bits) == table.tag_of(hashes[these[k + near]], shard_bits_))
        __builtin_prefetch(&part.records[table.record_of(slot)]);
    }
    std::uint32_t i = these[k];
    const topic_record& record = records[i];
    entered& result = out[i];
    result = {.earlier = false, .displaced = false, .later = {}};
    if (!table.room_for(part.records.size() + 1, shard_bits_, key_, part.records)) return false;
    std::uint32_t& slot = table.find(record, hashes[i], shard_bits_, part.records);
    if (slot == 0) {
      // No huge pages: each of many shards would leave most of its last one
      // unused.
      if (!part.records.push_back(record, false)) return false;
      slot = table.tag_of(hashes[i], shard_bits_) << table.index_bits |
             static_cast<std::uint32_t>(part.records.size());
      ++part.first_byte_count[static_cast<unsigned char>(record.name[0])];
      continue;
    }
    topic_record& kept = part.records[table.record_of(slot)];
    if (place_of(kept) < place_of(record)) {
      result.earlier = true;
    } else {
      result.displaced = true;
      result.later = place_of(kept);
      kept.file_number = record.file_number;
      kept.offset = record.offset;
    }
  }
  return true;
}

std::span<record_part> name_table::parts() {
  for (std::size_t s = 0; s < parts_.size(); ++s) shards_[s].slots.clear();
  return parts_;
}
