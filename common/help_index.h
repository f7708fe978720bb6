// An index as the viewing programs use it: loaded and checked once, then
// searched.
//
// A regular file is checked against the sizes its header announces and then
// read only where a search looks, so a lookup costs the same in an index of
// ten topics as in one of millions; once many lookups have read as much as
// all records, the records are read whole. Anything else (a pipe, say) is
// read in full into memory at once.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "file_descriptor.h"
#include "formats.h"

class help_index {
 public:
  help_index(const help_index&) = delete;
  help_index& operator=(const help_index&) = delete;
  help_index(help_index&&) noexcept = default;
  ~help_index();

  const char* path() const { return path_; }
  const index_header& header() const { return header_; }

  // Record 0 <= index < topic count.
  topic_record record(std::int32_t index) const;

  // The NUL-terminated path stored for a file number; nothing when the
  // number is out of range or its slot holds no NUL.
  using path_slot = std::array<char, slot_size>;
  std::optional<path_slot> help_file(std::int32_t file_number) const;

 private:
  friend help_index load_index(const char* path);
  explicit help_index(const char* path) : path_(path) {}
  void read_at(std::size_t offset, std::span<std::byte> out) const;
  std::size_t records_offset() const;

  struct free_block {
    void operator()(std::byte* block) const { std::free(block); }
  };
  using block = std::unique_ptr<std::byte, free_block>;
  friend block read_block(int fd, const char* path, std::int32_t count, std::size_t item_size,
                          off_t offset);

  const char* path_;
  index_header header_;
  file_descriptor fd_;     // a regular file, read on demand
  block file_table_;       // or both blocks in memory
  mutable block records_;  // read whole once reading on demand cost as much

  // The page of the file that read_at read last.
  mutable std::array<std::byte, 4096> page_;
  mutable std::size_t page_number_ = SIZE_MAX;
  mutable std::size_t page_length_ = 0;
  mutable std::size_t pages_read_ = 0;
};

// Opens and checks the index at path; every failure is fatal.
help_index load_index(const char* path);

// The record named exactly word, by binary search.
std::optional<topic_record> find_record(const help_index& index, std::string_view word);
