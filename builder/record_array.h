// Topic records in one array that grows in place.
//
// Address space for the largest possible index is reserved up front and
// pages are made usable only as the array grows into them: growing never
// copies, nothing is allocated twice, and memory follows the size.
#pragma once

#include <cstddef>
#include <span>

#include "formats.h"

class record_array {
 public:
  record_array();
  ~record_array();
  record_array(const record_array&) = delete;
  record_array& operator=(const record_array&) = delete;

  // Appends a copy of record; running out of memory is fatal.
  void push_back(const topic_record& record);

  std::size_t size() const { return size_; }
  topic_record& operator[](std::size_t index) { return base_[index]; }
  std::span<topic_record> all() { return {base_, size_}; }

 private:
  topic_record* base_ = nullptr;
  std::size_t reserved_bytes_ = 0;
  std::size_t usable_bytes_ = 0;
  std::size_t size_ = 0;
};
