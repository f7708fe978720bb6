// Writing the index: header, file table, then the records in name order.
#pragma once

#include <cstddef>
#include <cstdio>
#include <span>

#include "index_format.h"
#include "topic_table.h"

// Any write failure is fatal. Leaves flushing and closing to the caller.
void write_index(std::FILE* out, const index_header& header, std::span<const std::byte> file_table,
                 topic_table& topics);
