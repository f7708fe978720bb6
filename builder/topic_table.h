// The topics found so far: unique names, the first definition kept.
//
// Redefinitions are found in constant time by a hash index over the
// records; the records themselves are kept in fixed-size chunks that never
// move, and are sorted only once, when they are written out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "formats.h"

class topic_table {
 public:
  topic_table();
  ~topic_table();
  topic_table(const topic_table&) = delete;
  topic_table& operator=(const topic_table&) = delete;

  // Adds the record unless a record of that name is already there; returns
  // whether it was added. The name must be NUL-padded to its whole field.
  bool insert(const topic_record& record);

  std::size_t size() const { return size_; }

  // Hands every record to visit in ascending name order. Sorts the table in
  // place and drops the hash index: no insert may follow.
  void for_each_in_order(const std::function<void(const topic_record&)>& visit);

 private:
  topic_record& record_at(std::size_t index);
  std::uint32_t& find_slot(const topic_record& record, std::uint64_t hash);
  std::uint32_t tag_of(std::uint64_t hash) const;
  void grow_index();

  std::vector<topic_record*> chunks_;
  std::size_t size_ = 0;
  // Open addressing, linear probing. A slot holds record index + 1 in its
  // low index_bits_ bits and the top bits of the name's hash above them, so
  // that most probes are settled without touching a record; 0 is empty.
  std::uint32_t* slots_ = nullptr;
  unsigned index_bits_ = 0;
};
