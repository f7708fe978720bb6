// Topic records in one array that grows in place.
//
// The array is a mapping of its own that grows by remapping: the system
// moves pages rather than bytes when it cannot grow where it stands, so
// growing never copies the records, and the address space taken stays
// close to their size (a limit on it fails a run only when the records
// themselves do not fit).
#pragma once

#include <cstddef>
#include <span>

#include "index_format.h"

class record_array {
 public:
  record_array() = default;
  ~record_array();
  record_array(const record_array&) = delete;
  record_array& operator=(const record_array&) = delete;

  // Appends a copy of record; running out of memory is fatal.
  void push_back(const topic_record& record);

  std::size_t size() const { return size_; }
  topic_record& operator[](std::size_t index) { return base_[index]; }
  std::span<topic_record> all() { return {base_, size_}; }

 private:
  void grow();

  topic_record* base_ = nullptr;
  std::size_t mapped_bytes_ = 0;
  std::size_t size_ = 0;
};
