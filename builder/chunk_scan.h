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
#include <memory>

#include "input_files.h"
#include "repeat_notices.h"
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
  // The names of the worker's records so far: a buffer serves one worker.
  repeat_cache names() const { return repeat_cache(names_); }

 private:
  char* mapping_ = nullptr;
  char* blocks_ = nullptr;
  char* names_ = nullptr;
};

// Adds the topics of chunk, and its too-long names, to out; a topic whose
// name out's records already have goes into its repeats instead. A failure
// is left in out.stop and ends the chunk. One buffer is used with one out.
void scan_chunk(const input_chunk& chunk, scan_buffer& buffer, scan_results& out);
