#include "help_index.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "diagnostics.h"

namespace {

// Reads until out is full or the file ends, at offset when one is given,
// else from the current position; returns the bytes read. errno is cleared
// first, so that a short count with errno 0 is an end of file.
constexpr off_t current_position = -1;

std::size_t read_fully(int fd, std::span<std::byte> out, off_t offset = current_position) {
  std::size_t done = 0;
  errno = 0;
  while (done < out.size()) {
    std::byte* at = out.data() + done;
    std::size_t wanted = out.size() - done;
    ssize_t got = offset == current_position
                      ? ::read(fd, at, wanted)
                      : ::pread(fd, at, wanted, offset + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

// The bytes that count items take, as an allocation of them would see it:
// a negative count cannot be allocated.
std::size_t block_bytes(std::int32_t count, std::size_t item_size) {
  if (count < 0) {
    errno = ENOMEM;
    fatal_errno();
  }
  return static_cast<std::size_t>(count) * item_size;
}

// A block read that came up short: the end of the file, which sets no error
// number of its own.
[[noreturn]] void end_of_file(const char* path) {
  errno = 0;
  fatal_file(path);
}

}  // namespace

// Makes room for bytes more of an index that is read whole.
std::span<std::byte> help_index::grow_whole(std::size_t bytes) {
  void* grown = std::realloc(whole_.get(), whole_size_ + bytes);
  if (grown == nullptr) {
    errno = ENOMEM;
    fatal_errno();
  }
  whole_.release();
  whole_.reset(static_cast<std::byte*>(grown));
  std::span<std::byte> room(whole_.get() + whole_size_, bytes);
  whole_size_ += bytes;
  return room;
}

// Reads the next count items of an index that is read whole: the memory
// for them first, then the read, so that each fails as it would alone.
void help_index::read_whole(std::int32_t count, std::size_t item_size) {
  std::span<std::byte> block = grow_whole(block_bytes(count, item_size));
  if (read_fully(fd_.get(), block) != block.size()) fatal_file(path_);
}

// Short reads happen only when the index shrank after it was checked.
void help_index::read_at(std::size_t offset, std::span<std::byte> out) const {
  if (whole_) {
    std::memcpy(out.data(), whole_.get() + offset, out.size());
    return;
  }
  file_descriptor reopened;
  if (!fd_.is_open()) {
    reopened.reset(::open(path_, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat status;
    if (!reopened.is_open() || ::fstat(reopened.get(), &status) != 0) fatal_file(path_);
    if (status.st_dev != device_ || status.st_ino != inode_)
      fatal("%s was replaced while it was read", path_);
  }
  int fd = fd_.is_open() ? fd_.get() : reopened.get();
  if (read_fully(fd, out, static_cast<off_t>(offset)) != out.size()) fatal_file(path_);
}

void help_index::close_between_reads() {
  if (!whole_) fd_.reset();
}

std::size_t help_index::record_offset(std::int32_t index) const {
  return header_size + static_cast<std::size_t>(header_.file_count) * slot_size +
         static_cast<std::size_t>(index) * record_size;
}

topic_record help_index::record(std::int32_t index) const {
  std::array<std::byte, record_size> bytes;
  read_at(record_offset(index), bytes);
  return decode_record(bytes);
}

void help_index::records(std::int32_t first, std::span<topic_record> out) const {
  // Not zeroed first: the read fills every byte or fails.
  std::size_t size = out.size() * record_size;
  auto bytes = std::make_unique_for_overwrite<std::byte[]>(size);
  read_at(record_offset(first), std::span(bytes.get(), size));
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = decode_record(
        std::span<const std::byte, record_size>(&bytes[i * record_size], record_size));
}

std::optional<help_index::path_slot> help_index::stored_path(std::int32_t file_number) const {
  if (!names_a_slot(file_number)) return std::nullopt;
  path_slot path;
  read_at(header_size + static_cast<std::size_t>(file_number) * slot_size,
          std::as_writable_bytes(std::span(path)));
  if (!slot_path(std::as_bytes(std::span(path)))) return std::nullopt;
  return path;
}

help_index::path_slot help_index::stored_path_or_fatal(std::int32_t file_number) const {
  std::optional<path_slot> path = stored_path(file_number);
  if (!path) fatal("%s", damaged().c_str());
  return *path;
}

std::string help_index::damaged() const { return std::string(path_) + " is no help index file"; }

help_index load_index(const char* path) {
  help_index index(path);
  index.fd_.reset(::open(path, O_RDONLY | O_CLOEXEC));
  if (!index.fd_.is_open()) fatal_file(path);
  int fd = index.fd_.get();

  std::array<std::byte, header_size> header;
  if (read_fully(fd, header) != header.size()) fatal_file(path);
  if (!has_index_magic(header)) fatal("%s", index.damaged().c_str());
  index.header_ = decode_header(header);
  const auto [files, topics] = index.header_;

  struct stat status;
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    // Nothing more is read now; the file's size tells what the reads of
    // the file table and the records would find, in the order they would
    // find it.
    index.device_ = status.st_dev;
    index.inode_ = status.st_ino;
    auto size = static_cast<std::size_t>(status.st_size);
    std::size_t table_bytes = block_bytes(files, slot_size);
    if (size < header_size + table_bytes) end_of_file(path);
    std::size_t record_bytes = block_bytes(topics, record_size);
    if (size < header_size + table_bytes + record_bytes) end_of_file(path);
    return index;
  }
  std::memcpy(index.grow_whole(header_size).data(), header.data(), header_size);
  index.read_whole(files, slot_size);
  index.read_whole(topics, record_size);
  index.fd_.reset();
  return index;
}

// Binary search for the lower bound. Invariant: every record below lo has
// a name lower than name, every record from hi on a name at least as high.
// Both hold at the start, with lo = 0 and hi = T, as no record lies outside
// [0, T). Each step compares record mid, lo <= mid < hi, and moves lo above
// it or hi down to it, so the range shrinks by at least one until lo = hi:
// the first record not below name. The record last read when hi moved is
// record hi. lo + (hi - lo) / 2 cannot overflow.
name_position first_not_below(const help_index& index, std::string_view name) {
  std::int32_t lo = 0;
  std::int32_t hi = index.header().topic_count;
  std::optional<topic_record> at_hi;
  while (lo < hi) {
    std::int32_t mid = lo + (hi - lo) / 2;
    topic_record record = index.record(mid);
    if (compare_names(record_name(record), name) < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
      at_hi = record;
    }
  }
  return {lo, at_hi};
}

std::optional<topic_record> find_record(const help_index& index, std::string_view word) {
  std::optional<topic_record> record = first_not_below(index, word).record;
  if (record && record_name(*record) != word) return std::nullopt;
  return record;
}

const topic_record* record_cursor::next_batch() {
  std::int32_t left = index_.header().topic_count - next_;
  if (left <= 0) return nullptr;
  filled_ = static_cast<std::size_t>(std::min(batch_records, left));
  index_.records(next_, std::span(batch_).first(filled_));
  next_ += static_cast<std::int32_t>(filled_);
  taken_ = 0;
  return &batch_[taken_++];
}
