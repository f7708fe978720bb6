// The records of a build put into the order of the index.
//
// There is no table of names: every record found is kept, and one sort by
// name, then file, then offset puts the records of each name together with
// its first definition in front, so that the first definition wins by
// place alone and the sort's result does not depend on which worker found
// what, or when. First the workers' arrays are gathered into one by the
// first byte of the names (a counting scatter, each worker moving its own
// records); then the runs of one first byte are sorted by the workers
// (American flag sorts in place, one level per name byte, a large run
// handing its parts to idle workers).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "index_format.h"
#include "mapped_array.h"
#include "scan_results.h"
#include "worker_pool.h"

// Name, then file, then offset: the order of the index, ties in scan order.
bool index_order_less(const topic_record& a, const topic_record& b);

// A record whose name a record before it has: its place, and where it
// lies among the sorted records.
struct redefinition {
  std::int32_t file;
  std::int32_t offset;
  std::size_t index;
};

class record_order {
 public:
  // Moves every worker's records into one array, sorted; the workers'
  // arrays are emptied. Out of memory is fatal.
  record_order(std::span<scan_results> found, worker_pool& pool);

  std::span<topic_record> records() const { return all_.all(); }

  // Every record whose name a record before it has, in lists that are
  // each in scan order.
  std::vector<std::vector<redefinition>> redefinitions() const;

  // Drops the redefinitions and puts the records into the index's byte
  // order; gives the parts of the index's record table, in order. The
  // redefinitions found before then point nowhere after it.
  std::vector<std::span<const topic_record>> unique_records();

 private:
  void gather(std::span<scan_results> found);
  void sort();
  // Where part of parts of the sorted records begins.
  std::size_t part_begin(unsigned part, unsigned parts) const;

  worker_pool& pool_;
  mapped_array<topic_record> all_;
  std::array<std::size_t, 257> run_start_{};  // by first name byte
};
