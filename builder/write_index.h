// Writing the index: header, file table, then the records in name order.
#pragma once

#include <cstddef>
#include <cstdio>
#include <span>
#include <vector>

#include "index_format.h"

// records are the parts of the record table, in order, already in the
// index's byte order. Any write failure is fatal. Leaves flushing and
// closing to the caller. With durable, and a regular file as out, the
// system is asked to start writing each part to disk as soon as it has
// been handed over, so that a flush to disk at the end waits only for the
// last of it.
void write_index(std::FILE* out, const index_header& header, std::span<const std::byte> file_table,
                 const std::vector<std::span<const topic_record>>& records, bool durable);
