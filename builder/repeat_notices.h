// Headers that a worker knows at once to be redefinitions, kept in a few
// bytes each instead of a record.
//
// A worker scans its chunks in scan order, so a header whose name one of
// the worker's own records already has is certainly a redefinition: it
// needs no record, only a notice in its place. A small direct-mapped cache
// from a hash of a name to the worker's record of it (repeat_cache) finds
// most such headers, all of them in a file that repeats few names; what it
// misses is kept as a record, and the sort finds it as it finds the repeats
// across workers. An ordinary build, of distinct names, pays a hash and one
// look into the cache a header.
//
// The notices (repeat_notices) are a stream of bytes in scan order, each a
// place and the name repeated: a repeat of the name before it in the same
// file is its distance from the one before (a byte for short lines); any
// other gives the name's number, and the file where it changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "index_format.h"
#include "mapped_array.h"

class repeat_notices {
 public:
  // Adds a notice that the name numbered name (in names()) is defined
  // again at offset of file; false (errno set) when out of memory. Places
  // are added in scan order.
  bool add(std::uint32_t name, std::int32_t file, std::int32_t offset);
  // Numbers a name that is repeated; false (errno set) when out of memory.
  bool add_name(const topic_record& record, std::uint32_t& number);

  const topic_record& name(std::uint32_t number) const { return names_[number]; }
  std::uint32_t name_count() const { return static_cast<std::uint32_t>(names_.size()); }
  bool empty() const { return bytes_.empty(); }

  // Reads the notices back, in the order they were added.
  class reader {
   public:
    explicit reader(const repeat_notices& from) : from_(from) { read(); }
    bool done() const { return done_; }
    std::int32_t file() const { return file_; }
    std::int32_t offset() const { return offset_; }
    std::string_view name() const { return record_name(from_.name(name_)); }
    void next() { read(); }

   private:
    void read();
    std::uint64_t number();

    const repeat_notices& from_;
    std::size_t at_ = 0;
    std::int32_t file_ = -1;
    std::int32_t offset_ = 0;
    std::uint32_t name_ = 0;
    bool done_ = false;
  };

 private:
  bool put(std::uint64_t value);

  mapped_array<std::uint8_t> bytes_;
  mapped_array<topic_record> names_;  // only the name of each is read
  std::int32_t last_file_ = -1;
  std::int32_t last_offset_ = 0;
  std::uint32_t last_name_ = 0;
};

// A worker's cache of the names of its records, by a hash of the name.
class repeat_cache {
 public:
  // The bytes of its slots, zeroed by the caller: a mapping of the
  // worker's, whose pages cost nothing until a look touches them.
  static constexpr std::size_t bytes = std::size_t{4} << 10;
  explicit repeat_cache(void* zeroed) : slots_(static_cast<slot*>(zeroed)) {}

  // Whether record's name, name, is one that the worker has already: then
  // it is told in notices, else record is to be kept, as the index-th of
  // the worker's records. False in ok (errno set) when out of memory. At
  // least eight bytes from the start of name must be readable.
  bool repeated(std::string_view name, const topic_record& record, std::size_t index,
                const mapped_array<topic_record>& records, repeat_notices& notices, bool& ok) {
    if (resting_ != 0) {
      --resting_;
      return false;
    }
    return look(name, record, index, records, notices, ok);
  }

 private:
  // One page of slots: every page more that each worker touches costs an
  // ordinary build on all CPUs about half a per cent (a fault, and misses
  // of the core's caches in every trial). A file of a few names repeated
  // is then told in a few bytes a header; one of hundreds of names in
  // turn, in part (300 at random: 40 % of the memory of the sort alone).
  static constexpr unsigned slot_bits = 9;
  static constexpr std::size_t slot_count = std::size_t{1} << slot_bits;
  // What a slot holds: the bits of the name's hash below those of the
  // slot, and the worker's record of it (its index + 1), or the name's
  // number in the notices with named_bit set; 0 is none.
  struct slot {
    std::uint32_t tag;
    std::uint32_t holder;
  };
  static constexpr std::uint32_t named_bit = std::uint32_t{1} << 31;

  static_assert(slot_count * sizeof(slot) == bytes);

  // A look into the cache costs an ordinary build, which repeats few names,
  // a few per cent of its time, and most of it is a miss of the core's
  // caches, as the bytes scanned push the slots out. So the cache is looked
  // into for a short trial of headers, and if too few of them were found to
  // be repeats it rests for a hundred times as many, all kept as records,
  // before the next; a file of repeats passes every trial.
  static constexpr unsigned trial_headers = 64;
  static constexpr unsigned repeats_to_go_on = trial_headers / 8;
  static constexpr unsigned rest_headers = 127 * trial_headers;

  bool look(std::string_view name, const topic_record& record, std::size_t index,
            const mapped_array<topic_record>& records, repeat_notices& notices, bool& ok);
  void counted(bool found);

  slot* slots_;
  unsigned trial_left_ = trial_headers;
  unsigned found_in_trial_ = 0;
  unsigned resting_ = 0;
};
