// The help text files of a build, handed out to the workers as chunks.
//
// Files are opened one after the other in command-line order, each only
// when the last chunk of the one before has been handed out, so that no
// more files are open at once than there are workers (and a file that
// cannot be opened stops the build where it stands in that order). A
// regular file is cut into chunks of chunk_bytes; any other (a pipe, a
// device) is one chunk, read from start to end.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

#include "scan_results.h"

// A part of one input: the topics whose lines begin in [begin, end).
struct input_chunk {
  int fd = -1;
  bool seekable = false;  // read with pread at any offset, else read on
  std::int32_t file = 0;
  std::int64_t begin = 0;
  std::int64_t end =
      std::numeric_limits<std::int64_t>::max();  // the last chunk reads on to the end
};

class input_files {
 public:
  // paths[i] goes into slot i of file_table (256 bytes a slot) when it is opened.
  input_files(std::span<const char* const> paths, std::span<std::byte> file_table,
              std::int64_t chunk_bytes);
  ~input_files();
  input_files(const input_files&) = delete;
  input_files& operator=(const input_files&) = delete;

  // The next chunk in input order, or nothing when all are handed out or
  // the build has stopped before the next one. more is set when chunks
  // are left after this one.
  std::optional<input_chunk> next(bool& more);
  // A worker is done with chunk; its file is closed after its last chunk.
  void done(const input_chunk& chunk);

  // No chunk of a file after file is handed out any more: the build ends
  // with a failure there.
  void stop_after(std::int32_t file);

  // The failure that ended the opening of files, if any.
  const scan_stop& open_failure() const { return open_failure_; }

 private:
  bool open_next();

  std::span<const char* const> paths_;
  std::span<std::byte> file_table_;
  const std::int64_t chunk_bytes_;
  std::atomic<std::int32_t> last_file_{std::numeric_limits<std::int32_t>::max()};

  std::mutex mutex_;
  std::size_t next_file_ = 0;  // the next file to open
  input_chunk current_;        // the next chunk of the open file...
  std::int64_t size_ = 0;      // ...whose size this is
  bool have_current_ = false;
  std::unique_ptr<std::atomic<int>[]> chunks_left_;  // by file: handed out, not yet done
  scan_stop open_failure_;
};
