#include "help_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "index_format.h"

namespace {

constexpr std::size_t max_piece = piece_size - 1;
constexpr char end_of_text = 0x1A;

// The most raw bytes one piece can take is 128 (126 characters, CR, LF).
// One more byte shows whether a 0x1A among them is the last of the file.
constexpr std::size_t lookahead = max_piece + 2;
// Reads start small after an open or a seek, where the viewer wants one
// topic, and double up to the block size, where the builder reads on.
constexpr std::size_t first_read = std::size_t{4} << 10;
constexpr std::size_t block_size = std::size_t{64} << 10;
constexpr std::size_t buffer_size = block_size + lookahead;
constexpr std::size_t slack = 16;  // find_newline may read this far past the data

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

}  // namespace

help_reader::help_reader() : buffer_(new char[buffer_size + slack]), read_size_(first_read) {}

bool help_reader::open(const char* path) {
  fd_.reset(::open(path, O_RDONLY | O_CLOEXEC));
  return fd_.is_open();
}

help_reader::open_result help_reader::open_regular(const char* path) {
  fd_.reset(::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat status;
  if (!fd_.is_open() || ::fstat(fd_.get(), &status) != 0) return open_result::failed;
  if (S_ISDIR(status.st_mode)) {
    errno = EISDIR;
    return open_result::failed;
  }
  return S_ISREG(status.st_mode) ? open_result::opened : open_result::not_a_file;
}

bool help_reader::seek(std::int64_t offset) {
  if (::lseek(fd_.get(), offset, SEEK_SET) < 0) return false;
  begin_ = end_ = 0;
  buffer_offset_ = offset;
  at_end_ = false;
  read_size_ = first_read;
  return true;
}

// Keeps the unread bytes and reads on until a whole piece and the byte after
// it are buffered, or the file has ended.
bool help_reader::fill() {
  std::size_t unread = end_ - begin_;
  std::memmove(buffer_.get(), buffer_.get() + begin_, unread);
  buffer_offset_ += static_cast<std::int64_t>(begin_);
  begin_ = 0;
  end_ = unread;
  while (end_ < lookahead) {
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
  std::memset(buffer_.get() + end_, 0, slack);  // what find_newline may look at
  return true;
}

help_reader::result help_reader::next(piece& out) {
  if (end_ - begin_ < lookahead && !at_end_ && !fill()) return result::error;

  char* text = buffer_.get() + begin_;
  std::size_t usable = end_ - begin_;
  if (at_end_ && usable > 0 && text[usable - 1] == end_of_text) --usable;
  if (usable == 0) return result::end_of_file;

  std::size_t window = usable < max_piece ? usable : max_piece;
  std::size_t length = window;  // characters delivered
  std::size_t taken = window;   // bytes consumed
  if (const char* newline = find_newline(text, window)) {
    taken = length = static_cast<std::size_t>(newline - text) + 1;
  } else if (window == max_piece && usable > max_piece && text[max_piece - 1] == '\r' &&
             text[max_piece] == '\n') {
    taken = max_piece + 1;  // 126 characters and a CR LF: 127 delivered
    length = max_piece + 1;
  }
  if (length >= 2 && text[length - 1] == '\n' && text[length - 2] == '\r') {
    --length;  // fold the CR LF into the LF, in place
    text[length - 1] = '\n';
  }

  out.text = std::string_view(text, length);
  out.offset = buffer_offset_ + static_cast<std::int64_t>(begin_);
  begin_ += taken;
  return result::piece;
}

std::string_view until_nul(std::string_view text) { return text.substr(0, text.find('\0')); }
