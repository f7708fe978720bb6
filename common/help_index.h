// An index as the viewing programs use it: loaded and checked once, then
// read record by record where a search looks.
//
// A regular file is checked against the sizes its header announces, and
// each record or path is then read from it when asked for, so a lookup
// costs the same in an index of ten topics as in one of millions, and
// nothing is kept between reads. Anything that cannot be read at an offset
// (a pipe, say) is read whole into memory at once instead. Both kinds are
// read through read_at.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "file_descriptor.h"
#include "index_format.h"

class help_index {
 public:
  const char* path() const { return path_; }
  const index_header& header() const { return header_; }

  // The record at a position of the name order, from 0 to below the topic
  // count.
  topic_record record(std::int32_t index) const;

  // The records from first on that fill out, in one read; they must exist.
  void records(std::int32_t first, std::span<topic_record> out) const;

  // Whether a file number names a slot of the file table; whether a record
  // can place a topic, which a record whose number names none or whose
  // offset is negative cannot: its index is damaged.
  bool names_a_slot(std::int32_t file_number) const {
    return file_number >= 0 && file_number < header_.file_count;
  }
  bool can_place(const topic_record& record) const {
    return names_a_slot(record.file_number) && record.offset >= 0;
  }

  // The help file path stored in the file table for a file number,
  // NUL-terminated. Nothing when the number names no slot of the table or
  // its slot holds no NUL: the index is damaged.
  using path_slot = std::array<char, slot_size>;
  std::optional<path_slot> stored_path(std::int32_t file_number) const;

  // The same where a damaged index is fatal, with the message of damaged().
  path_slot stored_path_or_fatal(std::int32_t file_number) const;

  // What is said of this index when it proves damaged or no index at all:
  // "<path> is no help index file".
  std::string damaged() const;

  // Closes the descriptor of a regular file: each later read opens the
  // file again for itself, and fails when the path no longer names the
  // file that was checked. A program that keeps thousands of indexes so
  // stays within its limit of open files.
  void close_between_reads();

 private:
  friend help_index load_index(const char* path);
  explicit help_index(const char* path) : path_(path) {}
  std::span<std::byte> grow_whole(std::size_t bytes);
  void read_whole(std::int32_t count, std::size_t item_size);
  void read_at(std::size_t offset, std::span<std::byte> out) const;
  std::size_t record_offset(std::int32_t index) const;

  struct free_block {
    void operator()(std::byte* block) const { std::free(block); }
  };

  const char* path_;
  index_header header_;
  file_descriptor fd_;                            // a regular file, read where asked
  dev_t device_ = 0;                              // and which file it is,
  ino_t inode_ = 0;                               // for reading it again
  std::unique_ptr<std::byte, free_block> whole_;  // or the index in memory
  std::size_t whole_size_ = 0;
};

// Opens and checks the index at path; every failure is fatal.
help_index load_index(const char* path);

// Where a name stands, or would stand, in the index order: the position of
// the first record whose name is not below it (the topic count when every
// name is below), and that record itself when there is one (the search has
// read it).
struct name_position {
  std::int32_t position;
  std::optional<topic_record> record;
};
name_position first_not_below(const help_index& index, std::string_view name);

// The record named exactly word.
std::optional<topic_record> find_record(const help_index& index, std::string_view word);

// The records of an index from first on, in order, read a batch at a time:
// one read for each batch, not one for every record.
class record_cursor {
 public:
  explicit record_cursor(const help_index& index, std::int32_t first = 0)
      : index_(index), next_(first) {}

  // The next record, or null after the last. The records of a batch stay
  // where they are until the call that reads the next batch, the only one
  // that costs a read (which may fail).
  const topic_record* next() { return taken_ < filled_ ? &batch_[taken_++] : next_batch(); }

  // Whether next() has a record of the batch read to give, without a read.
  bool buffered() const { return taken_ < filled_; }

 private:
  const topic_record* next_batch();

  static constexpr std::int32_t batch_records = 1024;
  const help_index& index_;
  std::int32_t next_;  // the record after the batch
  std::array<topic_record, batch_records> batch_;
  std::size_t filled_ = 0;
  std::size_t taken_ = 0;
};
