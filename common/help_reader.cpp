#include "help_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "index_format.h"

namespace {

constexpr std::size_t max_piece = piece_size - 1;
constexpr char end_of_text = 0x1A;

// Reads start small after an open or a seek, where the viewer wants one
// topic, and double up to the block size, where the builder reads on.
constexpr std::size_t first_read = std::size_t{4} << 10;
constexpr std::size_t block_size = std::size_t{64} << 10;
constexpr std::size_t buffer_size = block_size + piece_lookahead;

// The first newline in text[0, window), or null. Most pieces are short
// lines: 16 bytes at a time, inline, beat a call to memchr for each.
const char* find_newline(const char* text, std::size_t window) {
#if defined(__SSE2__)
  const __m128i newline = _mm_set1_epi8('\n');
  for (std::size_t i = 0; i < window; i += 16) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    auto bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, newline)));
    if (window - i < 16) bits &= (1u << (window - i)) - 1;
    if (bits != 0) return text + i + __builtin_ctz(bits);
  }
  return nullptr;
#else
  return static_cast<const char*>(std::memchr(text, '\n', window));
#endif
}

// Where the line that holds the byte before end begins, found by reading
// back from end a block at a time; -1 with errno set on a read error.
std::int64_t line_start_before(help_reader& reader, std::int64_t end) {
  std::unique_ptr<char[]> block(new char[block_size]);
  while (end > 0) {
    std::int64_t start = std::max<std::int64_t>(0, end - static_cast<std::int64_t>(block_size));
    auto size = static_cast<std::size_t>(end - start);
    ssize_t got = reader.read_raw(start, block.get(), size);
    if (got < 0) return -1;
    // A file cut short while it is read: what is gone holds no LF.
    auto held = static_cast<std::size_t>(got);
    if (const void* newline = ::memrchr(block.get(), '\n', held))
      return start + (static_cast<const char*>(newline) - block.get()) + 1;
    end = start;
  }
  return 0;
}

}  // namespace

piece_cut cut_piece(const char* text, std::size_t available, bool at_end) {
  std::size_t usable = available;
  if (at_end && usable > 0 && text[usable - 1] == end_of_text) --usable;
  if (usable == 0) return {};

  std::size_t window = usable < max_piece ? usable : max_piece;
  piece_cut cut{window, window, false};
  if (const char* newline = find_newline(text, window)) {
    cut.taken = cut.length = static_cast<std::size_t>(newline - text) + 1;
  } else if (window == max_piece && usable > max_piece && text[max_piece - 1] == '\r' &&
             text[max_piece] == '\n') {
    cut.taken = cut.length = max_piece + 1;  // 126 characters and a CR LF: 127 delivered
  }
  if (cut.length >= 2 && text[cut.length - 1] == '\n' && text[cut.length - 2] == '\r') {
    --cut.length;
    cut.crlf = true;
  }
  return cut;
}

help_reader::help_reader() : buffer_(new char[buffer_size + piece_slack]), read_size_(first_read) {}

namespace {

std::atomic<std::uint64_t> openings{0};

}  // namespace

void help_reader::forget_buffer(std::int64_t offset) {
  begin_ = end_ = 0;
  buffer_offset_ = offset;
  at_end_ = false;
  read_size_ = first_read;
}

// The file read before is closed first: a reader that goes from file to
// file needs one descriptor, not two, at a time.
bool help_reader::open(const char* path) {
  fd_.reset();
  fd_.reset(::open(path, O_RDONLY | O_CLOEXEC));
  forget_buffer(0);
  opening_ = openings.fetch_add(1, std::memory_order_relaxed) + 1;
  return fd_.is_open();
}

help_reader::open_result help_reader::open_regular(const char* path) {
  fd_.reset();
  fd_.reset(::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  forget_buffer(0);
  opening_ = openings.fetch_add(1, std::memory_order_relaxed) + 1;
  struct stat status;
  if (!fd_.is_open() || ::fstat(fd_.get(), &status) != 0) return open_result::failed;
  if (S_ISDIR(status.st_mode)) {
    errno = EISDIR;
    return open_result::failed;
  }
  return S_ISREG(status.st_mode) ? open_result::opened : open_result::not_a_file;
}

bool help_reader::seek(std::int64_t offset) {
  // The unread bytes in the buffer are as the file holds them (next() folds
  // CR LF pairs only in bytes it consumes): a seek among them reads nothing,
  // so walking through a file by rising offsets reads it once.
  std::int64_t unread = buffer_offset_ + static_cast<std::int64_t>(begin_);
  if (offset >= unread && offset <= buffer_offset_ + static_cast<std::int64_t>(end_)) {
    begin_ += static_cast<std::size_t>(offset - unread);
    return true;
  }
  // From the byte before offset on, which shows piece_boundary whether a
  // line ends there.
  std::int64_t from = offset > 0 ? offset - 1 : offset;
  if (::lseek(fd_.get(), from, SEEK_SET) < 0) return false;
  forget_buffer(from);
  if (from == offset) return true;
  if (!fill()) return false;
  begin_ = std::min<std::size_t>(1, end_);
  return true;
}

std::int64_t help_reader::size() const {
  struct stat status;
  if (::fstat(fd_.get(), &status) != 0) return -1;
  return status.st_size;
}

ssize_t help_reader::read_raw(std::int64_t offset, char* into, std::size_t bytes) {
  for (;;) {
    ssize_t got = ::pread(fd_.get(), into, bytes, offset);
    if (got >= 0 || errno != EINTR) return got;
  }
}

// Keeps the unread bytes and reads on until a whole piece and the byte after
// it are buffered, or the file has ended.
bool help_reader::fill() {
  std::size_t unread = end_ - begin_;
  std::memmove(buffer_.get(), buffer_.get() + begin_, unread);
  buffer_offset_ += static_cast<std::int64_t>(begin_);
  begin_ = 0;
  end_ = unread;
  while (end_ < piece_lookahead) {
    ssize_t got = ::read(fd_.get(), buffer_.get() + end_, std::min(read_size_, buffer_size - end_));
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) {
      at_end_ = true;
      break;
    }
    end_ += static_cast<std::size_t>(got);
    read_size_ = std::min(2 * read_size_, block_size);
  }
  std::memset(buffer_.get() + end_, 0, piece_slack);  // what cut_piece may look at
  return true;
}

help_reader::result help_reader::next(piece& out) {
  if (end_ - begin_ < piece_lookahead && !at_end_ && !fill()) return result::error;

  char* text = buffer_.get() + begin_;
  piece_cut cut = cut_piece(text, end_ - begin_, at_end_);
  if (cut.length == 0) return result::end_of_file;
  if (cut.crlf) text[cut.length - 1] = '\n';  // fold the CR LF into the LF, in place

  out.text = std::string_view(text, cut.length);
  out.offset = buffer_offset_ + static_cast<std::int64_t>(begin_);
  begin_ += cut.taken;
  return result::piece;
}

help_reader::boundary help_reader::piece_boundary(std::int64_t offset) {
  if (offset < 0) return boundary::inside_piece;
  // An LF before offset in the buffer, and no LF at offset, is a line end:
  // next() folds a CR LF into an LF in the CR's place, so an LF there that
  // was a CR has its own LF at offset.
  std::int64_t buffered = offset - buffer_offset_;
  if (buffered > 0 && buffered < static_cast<std::int64_t>(end_)) {
    char at = buffer_[static_cast<std::size_t>(buffered)];
    if (buffer_[static_cast<std::size_t>(buffered) - 1] == '\n' && at != '\n' && at != end_of_text)
      return boundary::piece_begins;
  }
  // A piece's length before offset, which mostly holds the start of its
  // line, the byte at offset and the one after, which shows whether it is
  // the last.
  constexpr auto behind = static_cast<std::int64_t>(max_piece);
  char near[piece_size + 1];
  std::int64_t start = std::max<std::int64_t>(0, offset - behind);
  auto at_index = static_cast<std::size_t>(offset - start);
  ssize_t got = read_raw(start, near, at_index + 2);
  if (got < 0) return boundary::error;
  auto held = static_cast<std::size_t>(got);
  if (held <= at_index) return boundary::inside_piece;  // beyond the end
  char at = near[at_index];
  if (held == at_index + 1 && at == end_of_text) return boundary::inside_piece;  // not delivered
  if (offset == 0) return boundary::piece_begins;
  char before = near[at_index - 1];
  if (before == '\n') return boundary::piece_begins;

  std::int64_t line_start = 0;
  if (const void* newline = ::memrchr(near, '\n', at_index))
    line_start = start + (static_cast<const char*>(newline) - near) + 1;
  else if (start > 0 && (line_start = line_start_before(*this, start)) < 0)
    return boundary::error;
  return piece_begins_in_line(offset - line_start, at, before) ? boundary::piece_begins
                                                               : boundary::inside_piece;
}

std::string_view until_nul(std::string_view text) { return text.substr(0, text.find('\0')); }
