// Finding the topics of one chunk of a help text file.
//
// A piece never runs on past a line end, so the pieces of a line depend on
// where the line begins and on nothing before it (help_reader.h says where
// pieces begin). A chunk therefore owns the lines that begin in it and can
// be cut into pieces alone; it reads on past its end to finish its last
// line, and from the first line end in it when its first line began
// before it.
//
// The bytes are read in aligned blocks into an aligned buffer (a read to a
// destination at another offset within a page than its source runs several
// times slower) and searched 64 at a time for line ends and colons; only
// the colons that begin a piece are looked at any further.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "input_files.h"
#include "scan_results.h"

// The buffer a worker reads into, kept from one chunk to the next.
class scan_buffer {
 public:
  scan_buffer();
  ~scan_buffer();
  scan_buffer(const scan_buffer&) = delete;
  scan_buffer& operator=(const scan_buffer&) = delete;

  // False (errno set) when no memory can be had for it.
  bool ready();
  char* blocks() const { return blocks_; }

 private:
  char* mapping_ = nullptr;
  char* blocks_ = nullptr;
};

// Where the scan hands what it finds, in scan order.
class topic_sink {
 public:
  virtual ~topic_sink() = default;
  // A header piece whose name fits the index. False (errno set) when out
  // of memory.
  virtual bool topic(std::string_view name, std::int32_t file, std::int32_t offset) = 0;
  // A header piece whose name is too long for it; the same.
  virtual bool too_long(std::string_view name, input_place place) = 0;
};

// Hands the topics of chunk, and its too-long names, to out; a failure is
// kept in stop (the earlier of two) and ends the chunk.
void scan_chunk(const input_chunk& chunk, scan_buffer& buffer, topic_sink& out, scan_stop& stop);
