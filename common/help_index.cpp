#include "help_index.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "diagnostics.h"

namespace {

constexpr off_t current_position = -1;  // read on, rather than at an offset

// Reads until out is full or the file ends, at offset when one is given,
// else from the current position; returns the bytes read. errno is cleared
// first, so that a short count with errno 0 is an end of file.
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

// Allocates a block of count items and fills it from the file, at offset
// when one is given, else from the current position.
help_index::block read_block(int fd, const char* path, std::int32_t count, std::size_t item_size,
                             off_t offset) {
  std::size_t bytes = block_bytes(count, item_size);
  help_index::block block(
      static_cast<std::byte*>(xcalloc(static_cast<std::size_t>(count), item_size)));
  if (read_fully(fd, std::span(block.get(), bytes), offset) != bytes) fatal_file(path);
  return block;
}

help_index::~help_index() = default;

std::size_t help_index::records_offset() const {
  return header_size + static_cast<std::size_t>(header_.file_count) * slot_size;
}

// Reads a page at a time and keeps the last page read: the last steps of a
// binary search fall into one page and cost no further read.
void help_index::read_at(std::size_t offset, std::span<std::byte> out) const {
  std::size_t page = offset / page_.size();
  std::size_t in_page = offset % page_.size();
  auto position = [](std::size_t at) { return static_cast<off_t>(at); };
  // Short reads happen only when the index shrank after it was checked.
  if (in_page + out.size() > page_.size()) {  // across a page boundary
    if (read_fully(fd_.get(), out, position(offset)) != out.size()) fatal_file(path_);
    return;
  }
  if (page != page_number_ || in_page + out.size() > page_length_) {
    page_number_ = page;
    page_length_ = read_fully(fd_.get(), page_, position(page * page_.size()));
    ++pages_read_;
    if (in_page + out.size() > page_length_) fatal_file(path_);
  }
  std::memcpy(out.data(), page_.data() + in_page, out.size());
}

// Records are read on demand until the pages read add up to all records:
// then reading them whole is the cheaper way on, for many words at once.
topic_record help_index::record(std::int32_t index) const {
  std::array<std::byte, record_size> bytes;
  std::size_t offset = static_cast<std::size_t>(index) * record_size;
  std::size_t all_bytes = static_cast<std::size_t>(header_.topic_count) * record_size;
  if (!records_ && pages_read_ * page_.size() >= all_bytes)
    records_ = read_block(fd_.get(), path_, header_.topic_count, record_size,
                          static_cast<off_t>(records_offset()));
  if (records_)
    std::memcpy(bytes.data(), records_.get() + offset, record_size);
  else
    read_at(records_offset() + offset, bytes);
  return decode_record(bytes);
}

std::optional<help_index::path_slot> help_index::help_file(std::int32_t file_number) const {
  if (file_number < 0 || file_number >= header_.file_count) return std::nullopt;
  path_slot path;
  std::size_t offset = static_cast<std::size_t>(file_number) * slot_size;
  if (fd_.is_open())
    read_at(header_size + offset, std::as_writable_bytes(std::span(path)));
  else
    std::memcpy(path.data(), file_table_.get() + offset, slot_size);
  if (!slot_path(std::as_bytes(std::span(path)))) return std::nullopt;
  return path;
}

help_index load_index(const char* path) {
  help_index index(path);
  index.fd_.reset(::open(path, O_RDONLY | O_CLOEXEC));
  if (!index.fd_.is_open()) fatal_file(path);
  int fd = index.fd_.get();

  std::array<std::byte, header_size> header;
  if (read_fully(fd, header) != header.size()) fatal_file(path);
  if (!has_index_magic(header)) fatal("%s is no help index file", path);
  index.header_ = decode_header(header);
  const auto [files, topics] = index.header_;

  struct stat status;
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    // The block reads are left to each lookup; the file's size tells now
    // what they would find, in the order they would find it.
    auto size = static_cast<std::size_t>(status.st_size);
    std::size_t table_bytes = block_bytes(files, slot_size);
    if (size < header_size + table_bytes) end_of_file(path);
    std::size_t record_bytes = block_bytes(topics, record_size);
    if (size < header_size + table_bytes + record_bytes) end_of_file(path);
    return index;
  }
  index.file_table_ = read_block(fd, path, files, slot_size, current_position);
  index.records_ = read_block(fd, path, topics, record_size, current_position);
  index.fd_.reset();
  return index;
}

// Binary search. Invariant: every record below lo has a name lower than
// word, every record above hi a name higher; it holds for lo = 0 and
// hi = T - 1 as nothing lies outside. Each step compares record mid and
// moves lo above it or hi below it, so the range shrinks by at least one
// until a match is found or the range is empty (lo > hi): then no record
// can hold the word. lo + (hi - lo) / 2 cannot overflow.
std::optional<topic_record> find_record(const help_index& index, std::string_view word) {
  std::int32_t lo = 0;
  std::int32_t hi = index.header().topic_count - 1;
  while (lo <= hi) {
    std::int32_t mid = lo + (hi - lo) / 2;
    topic_record record = index.record(mid);
    auto order = compare_names(word, record_name(record));
    if (order == 0) return record;
    if (order < 0)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  return std::nullopt;
}
