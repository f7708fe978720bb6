// A build of an index: the help text files read, then the index written
// out. The output is opened by the caller in between, once every input has
// been read and every notice given.
//
// The inputs are cut into chunks at line ends and scanned by as many
// workers as the process has CPUs; the records found are sorted once, by
// name and place, which puts each name's first definition first. The
// index and every message are the same for any number of workers.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "chunk_scan.h"
#include "index_format.h"
#include "record_order.h"
#include "scan_results.h"
#include "worker_pool.h"

class index_build {
 public:
  // Reads the help text files at paths, in order: each path into its slot
  // of the file table, its topics into the records. Gives the notices of
  // redefinitions and names too long; failures are fatal, after the notices
  // of what came before them.
  explicit index_build(std::span<const char* const> paths);

  // Writes the index: header, file table, records in name order. A write
  // failure is fatal; flushing and closing are left to the caller. With
  // durable, the system starts writing the index to disk as it goes, so
  // that a flush to disk at the end waits only for the last part.
  void write(std::FILE* out, bool durable = false);

 private:
  index_header header_;
  std::vector<std::byte> file_table_;
  worker_pool pool_;
  std::vector<scan_results> found_;
  std::optional<record_order> order_;
  std::vector<std::span<const topic_record>> records_;
};
