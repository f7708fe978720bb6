// Where glossbind writes its index.
//
// A named output that is a regular file, or does not exist yet, is replaced
// whole: the index goes to a new file beside it (a replacement_file), which
// is flushed to disk and renamed over it. A reader sees the old index or the
// new one, and a failure or a signal before the rename leaves the old one as
// it was. The replacement keeps the permission bits, owner and group of the
// file it replaces; a symbolic link is followed and stays a link. Anything
// else (a device, a FIFO) is written directly.
//
// Only where the folder refuses a new file for want of permission, and the
// file itself may be written, is an index written in place: cut to nothing,
// then written, so that a failure part-way leaves it damaged, and its
// message says so. Any other failure to make the new file is fatal and
// leaves the old index as it was. A file that is neither empty nor an
// index, or that cannot be read, is never overwritten.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "replacement_file.h"

class index_output {
 public:
  // Opens path, or standard output when path is null (but never a terminal);
  // failures are fatal.
  explicit index_output(const char* path);
  ~index_output();
  index_output(const index_output&) = delete;
  index_output& operator=(const index_output&) = delete;

  std::FILE* stream() const { return stream_; }

  // Writes out what is buffered and puts the index in place; failures are
  // fatal.
  void commit();

 private:
  void open_directly();
  void open_in_place();
  bool open_replacement(const std::string& target, const struct stat* existing);

  const char* path_;
  std::FILE* stream_ = nullptr;
  replacement_file replacement_;
  bool replacing_ = false;  // stream_ writes replacement_, not yet closed
};
