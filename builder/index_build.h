// A build of an index: the help text files read in order, then the index
// written out. The output is opened by the caller in between, once every
// input has been read.
#pragma once

#include <cstddef>
#include <cstdio>
#include <span>
#include <vector>

#include "index_format.h"
#include "topic_table.h"

class index_build {
 public:
  // Reads the help text files at paths, in order: each path into its slot
  // of the file table, its topics into the table. Failures are fatal.
  explicit index_build(std::span<const char* const> paths);

  // Writes the index: header, file table, records in name order. A write
  // failure is fatal; flushing and closing are left to the caller.
  void write(std::FILE* out);

 private:
  index_header header_;
  std::vector<std::byte> file_table_;
  topic_table topics_;
};
