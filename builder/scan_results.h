// What the scan of help text files yields, worker by worker.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "index_format.h"
#include "mapped_array.h"
#include "repeat_notices.h"

// A place in the inputs: a file and a byte offset in it. Scan order is the
// order of these places; a place before any byte of a file has offset -1.
struct input_place {
  std::int32_t file = std::numeric_limits<std::int32_t>::max();
  std::int64_t offset = 0;
  friend auto operator<=>(const input_place&, const input_place&) = default;
};

// A failure that ends the build where it was met, after every notice of
// what comes before it in scan order.
struct scan_stop {
  enum class kind {
    none,
    file,   // fatal_file with the path of file (open, slot, offsets)
    plain,  // fatal_errno (a read error, no memory)
  };
  kind what = kind::none;
  input_place place;
  int error = 0;

  // Keeps the earlier of the two.
  void keep_first(const scan_stop& other) {
    if (other.what != kind::none && (what == kind::none || other.place < place)) *this = other;
  }
};

// A name too long for the index; the scan goes on without it.
struct too_long_name {
  input_place place;
  std::uint8_t length;
  std::array<char, piece_size> name;
};

// One worker's finds, in the order of the chunks it scanned, which is scan
// order: chunks are handed out in it.
struct alignas(64) scan_results {  // alone on its cache lines
  mapped_array<topic_record> records;
  repeat_notices repeats;  // headers of names that records already has
  mapped_array<too_long_name> too_long;
  std::array<std::size_t, 256> first_byte_count{};  // of the records' names
  scan_stop stop;
};
