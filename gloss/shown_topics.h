// The topics that gloss -k reads: for each name, the definition that a
// lookup shows (from the first index on the path that has it), grouped by
// help file and in the order of their offsets, as reading the file meets
// them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "index_format.h"
#include "index_path.h"

// Where a topic's record is, and where the index places the topic: its
// offset above its position in an array of records.
using placed_key = std::uint64_t;
inline placed_key make_placed_key(std::int32_t offset, std::uint32_t position) {
  return std::uint64_t{static_cast<std::uint32_t>(offset)} << 32 | position;
}

// The topics of one help file, in the order of the offsets where the index
// places them.
struct placed_topics {
  std::span<const topic_record> records;
  std::span<const placed_key> order;

  std::size_t size() const { return order.size(); }
  const topic_record& operator[](std::size_t i) const {
    return records[static_cast<std::uint32_t>(order[i])];
  }
};

// The topics that lookups show, in name order, and for each help file the
// places of its own among them in the order of their offsets, as one pass
// over the file meets them.
struct shown_topics {
  struct file {
    std::size_t index;  // on the path
    std::int32_t file_number;
    std::span<const placed_key> order;
  };
  std::vector<topic_record> topics;
  std::vector<placed_key> by_offset;
  std::vector<file> files;

  placed_topics placed(const file& f) const { return {topics, f.order}; }
};

// Every file slot of every index gets a number, in path order; a record
// with a file number that names no slot is damage, which is fatal.
shown_topics shown_on(const std::vector<path_index>& path);
