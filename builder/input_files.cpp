/*
 * Deals out the inputs as chunks under one mutex: a worker calls next, reads what it got, then
 * hands it back through done. A per-file count of holds decides who closes the descriptor, and an
 * atomic upper bound on file numbers lets a failure end the dealing without taking the mutex.
 */
#include "input_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "index_format.h"

input_files::input_files(std::span<const char* const> paths, std::span<std::byte> file_table,
                         std::int64_t chunk_bytes)
    : paths_(paths),
      file_table_(file_table),
      chunk_bytes_(chunk_bytes),
      chunks_left_(new std::atomic<int>[paths.size()]) {}

input_files::~input_files() {
  // Still set when the build stopped inside a file, whose descriptor the queue then still holds.
  if (have_current_) ::close(current_.fd);
}

// Lowers the bound and never raises it: a failed exchange reloads last, so the loop ends once the
// bound is file or less.
void input_files::stop_after(std::int32_t file) {
  std::int32_t last = last_file_.load();
  while (file < last && !last_file_.compare_exchange_weak(last, file)) {
  }
}

// Opens the next file into current_; false when there is none or it fails.
bool input_files::open_next() {
  if (next_file_ >= paths_.size() || static_cast<std::int64_t>(next_file_) > last_file_.load())
    return false;
  auto file = static_cast<std::int32_t>(next_file_++);
  const char* path = paths_[static_cast<std::size_t>(file)];
  auto fail = [&](int error) {
    open_failure_ = {scan_stop::kind::file, {file, -1}, error};
    // Later calls then find next_file_ above the bound, so this failure is not overwritten.
    stop_after(file);
    return false;
  };
  std::size_t length = std::strlen(path);
  if (length >= slot_size) return fail(ENAMETOOLONG);  // a slot holds 255 characters and a NUL
  std::memcpy(&file_table_[static_cast<std::size_t>(file) * slot_size], path, length);

  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(errno);
  struct stat status;
  bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  current_ = {.fd = fd, .seekable = regular, .file = file, .begin = 0};
  size_ = regular ? status.st_size : 0;
  have_current_ = true;
  chunks_left_[static_cast<std::size_t>(file)] = 1;  // this queue's own hold on it
  return true;
}

std::optional<input_chunk> input_files::next(bool& more) {
  std::lock_guard lock(mutex_);
  if (!have_current_ && !open_next()) return std::nullopt;
  if (current_.file > last_file_.load()) return std::nullopt;

  input_chunk chunk = current_;
  std::atomic<int>& left = chunks_left_[static_cast<std::size_t>(chunk.file)];
  // The queue's own hold keeps this above zero between chunks, even when workers finish early.
  ++left;
  // With size 10 and chunks of 4, the begins are 0, 4 and 8; an empty file still gives one chunk.
  bool last = !chunk.seekable || size_ - chunk.begin <= chunk_bytes_;
  if (last) {
    chunk.end = std::numeric_limits<std::int64_t>::max();  // a file that grows is read to its end
    have_current_ = false;
    --left;  // the queue lets go: the last worker done closes it
  } else {
    chunk.end = chunk.begin + chunk_bytes_;
    current_.begin = chunk.end;
  }
  more = !last || next_file_ < paths_.size();
  return chunk;
}

void input_files::done(const input_chunk& chunk) {
  if (--chunks_left_[static_cast<std::size_t>(chunk.file)] == 0) ::close(chunk.fd);
}
