// The records of a build put into the order of the index.
//
// The records come in parts (the table of names keeps them by shard), each
// name once. First the parts are gathered into one array by the first byte
// of the names (a counting scatter, each worker moving whole parts); then
// the runs of one first byte are sorted by the workers (American flag
// sorts in place, one level per name byte, a large run handing its parts
// to idle workers). Records of one name, were there any, would be put in
// the order of their places.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "index_format.h"
#include "mapped_array.h"
#include "worker_pool.h"

// Name, then file, then offset: the order of the index, ties in scan order.
bool index_order_less(const topic_record& a, const topic_record& b);

// Records to be sorted, with their counts by the first byte of the names.
struct record_part {
  mapped_array<topic_record> records;
  std::array<std::size_t, 256> first_byte_count{};
};

class record_order {
 public:
  // Moves every part's records into one array, sorted; the parts are
  // emptied. Out of memory is fatal.
  record_order(std::span<record_part> found, worker_pool& pool);

  std::span<topic_record> records() const { return all_.all(); }

  // Puts the records into the index's byte order; gives the parts of the
  // index's record table, in order.
  std::vector<std::span<const topic_record>> index_records();

 private:
  void gather(std::span<record_part> found);
  void sort();
  // Where part of parts of the sorted records begins.
  std::size_t part_begin(unsigned part, unsigned parts) const;

  worker_pool& pool_;
  mapped_array<topic_record> all_;
  std::array<std::size_t, 257> run_start_{};  // by first name byte
};
