#include "chunk_scan.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "help_reader.h"
#include "topic_name.h"

namespace {

constexpr std::size_t page_bytes = std::size_t{4} << 10;
// A block is read by one call: many pages, so that the calls cost little
// beside the scan, and still few enough to stay in a core's cache while
// they are scanned.
constexpr std::size_t block_bytes = std::size_t{256} << 10;
// Unscanned bytes carried from one block to the next stand in the page
// before the block; after it, room for the reads of a last short group.
constexpr std::size_t mapping_bytes = page_bytes + block_bytes + page_bytes;
// The bytes whose marks are found at once: a bit each in a 64-bit mask.
constexpr std::size_t group = 64;
// A piece's name is taken only with at least this much of the file behind
// the piece's start in the buffer (or all of it): cut_piece's look-ahead.
constexpr std::size_t name_room = 2 * piece_size;
constexpr std::int64_t longest_piece = piece_size - 1;
// How far a name is first looked for: most end within this much of a piece.
constexpr std::size_t short_look = 64;

// Bit i of line_ends and colons: whether text[i] is a line feed, a colon.
void find_marks(const char* text, std::uint64_t& line_ends, std::uint64_t& colons) {
#if defined(__SSE2__)
  const __m128i newline = _mm_set1_epi8('\n');
  const __m128i colon = _mm_set1_epi8(':');
  line_ends = colons = 0;
  for (unsigned i = 0; i < group; i += 16) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    line_ends |=
        std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, newline)))}
        << i;
    colons |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, colon)))}
              << i;
  }
#else
  line_ends = colons = 0;
  for (unsigned i = 0; i < group; ++i) {
    line_ends |= std::uint64_t{text[i] == '\n'} << i;
    colons |= std::uint64_t{text[i] == ':'} << i;
  }
#endif
}

// Reads a chunk's bytes block by block: the window is the bytes read and
// not yet scanned, as one run of memory.
class chunk_reader {
 public:
  chunk_reader(const input_chunk& chunk, char* blocks) : chunk_(chunk), blocks_(blocks) {}

  const char* begin() const { return begin_; }
  const char* end() const { return end_; }
  std::int64_t offset_of(const char* at) const { return begin_offset_ + (at - begin_); }
  bool at_end() const { return at_end_; }
  int error() const { return error_; }
  std::int64_t failed_at() const { return next_offset_; }

  // Starts at offset (a multiple of the page size unless it is the start).
  bool start(std::int64_t offset) {
    next_offset_ = offset;
    begin_ = end_ = blocks_;
    begin_offset_ = offset;
    return read_block();
  }

  // Keeps the bytes from keep on and reads the next block behind them;
  // false on a read error, or at the end of the file.
  bool read_on(const char* keep) {
    if (at_end_) return false;
    std::size_t kept = static_cast<std::size_t>(end_ - keep);
    std::memmove(blocks_ - kept, keep, kept);
    begin_offset_ = offset_of(keep);
    begin_ = blocks_ - kept;
    return read_block();
  }

 private:
  // Past the chunk's end only its last line is left: small reads then.
  std::size_t next_read_size() {
    if (next_offset_ < chunk_.end) return block_bytes;
    tail_reads_ =
        std::min<std::size_t>(block_bytes, tail_reads_ == 0 ? page_bytes : 2 * tail_reads_);
    return tail_reads_;
  }

  bool read_block() {
    std::size_t wanted = next_read_size();
    std::size_t got = 0;
    while (got < wanted) {
      ssize_t n = chunk_.seekable ? ::pread(chunk_.fd, blocks_ + got, wanted - got, next_offset_)
                                  : ::read(chunk_.fd, blocks_ + got, wanted - got);
      if (n < 0) {
        if (errno == EINTR) continue;
        error_ = errno;
        return false;
      }
      if (n == 0) {
        at_end_ = true;
        break;
      }
      got += static_cast<std::size_t>(n);
      next_offset_ += n;
    }
    end_ = blocks_ + got;
    std::memset(blocks_ + got, 0,
                group + piece_size);  // read, never counted, by the last group and cut
    return got > 0 || at_end_;
  }

  const input_chunk& chunk_;
  char* blocks_;
  const char* begin_ = nullptr;
  const char* end_ = nullptr;
  std::int64_t begin_offset_ = 0;
  std::int64_t next_offset_ = 0;
  std::size_t tail_reads_ = 0;
  bool at_end_ = false;
  int error_ = 0;
};

class chunk_scanner {
 public:
  chunk_scanner(const input_chunk& chunk, scan_buffer& buffer, scan_results& out)
      : chunk_(chunk), reader_(chunk, buffer.blocks()), names_(buffer.names()), out_(out) {}

  void run();

 private:
  bool find_first_line(const char*& at);
  bool scan_window(const char*& at);
  std::string_view name_at(const char* at) const;
  void take_piece(const char* at, std::int64_t offset);
  void stop(scan_stop::kind what, std::int64_t offset, int error) {
    out_.stop.keep_first({what, {chunk_.file, offset}, error});
    stopped_ = true;
  }
  void read_failed() { stop(scan_stop::kind::plain, reader_.failed_at(), reader_.error()); }

  const input_chunk& chunk_;
  chunk_reader reader_;
  repeat_cache names_;
  scan_results& out_;
  std::int64_t line_start_ = 0;  // where the line being scanned began
  bool line_start_next_ = true;  // the byte to scan next begins a line
  bool stopped_ = false;
};

// A piece that begins with a colon at offset: its name, as the reader's
// piece would give it, into the results.
// The name of the header piece at at. Most names end well within the first
// bytes of their piece: those bytes alone, up to an LF, give the name
// without cutting the whole piece.
std::string_view chunk_scanner::name_at(const char* at) const {
  auto available = static_cast<std::size_t>(reader_.end() - at);
  if (available > short_look || !reader_.at_end()) {  // no final 0x1A among them
    std::size_t look = std::min(available, short_look);
    const auto* line_end = static_cast<const char*>(std::memchr(at, '\n', look));
    std::string_view text(at, line_end != nullptr ? static_cast<std::size_t>(line_end - at) : look);
    // The name stops before an LF, and before the CR of a CR LF pair.
    if (line_end != nullptr && text.back() == '\r') text.remove_suffix(1);
    std::string_view name = topic_name(text);
    if (line_end != nullptr || name.end() != text.end()) return name;
  }
  piece_cut cut = cut_piece(at, available, reader_.at_end());
  return topic_name(std::string_view(at, cut.length - (cut.crlf ? 1 : 0)));
}

void chunk_scanner::take_piece(const char* at, std::int64_t offset) {
  std::string_view name = name_at(at);
  if (name.empty()) return;
  if (name.size() >= name_size) {
    too_long_name notice{{chunk_.file, offset}, static_cast<std::uint8_t>(name.size()), {}};
    std::memcpy(notice.name.data(), name.data(), name.size());
    if (!out_.too_long.push_back(notice)) stop(scan_stop::kind::plain, offset, errno);
    return;
  }
  if (offset > std::numeric_limits<std::int32_t>::max()) {
    stop(scan_stop::kind::file, offset, EOVERFLOW);  // the index stores positions in 32 bits
    return;
  }
  topic_record record = topic_record_of(name, chunk_.file, static_cast<std::int32_t>(offset));
  bool ok;
  if (names_.repeated(name, record, out_.records.size(), out_.records, out_.repeats, ok)) {
    if (!ok) stop(scan_stop::kind::plain, offset, errno);
    return;
  }
  if (!out_.records.push_back(record)) {
    stop(scan_stop::kind::plain, offset, errno);
    return;
  }
  ++out_.first_byte_count[static_cast<unsigned char>(name[0])];
}

// Scans the window from at on, up to where the names of its pieces can
// still be taken; leaves at where it stopped. False when the chunk is done.
bool chunk_scanner::scan_window(const char*& at) {
  const char* end = reader_.end();
  const char* limit = reader_.at_end() ? end : end - std::min<std::ptrdiff_t>(end - at, name_room);
  while (at < limit) {
    std::uint64_t line_ends, colons;
    find_marks(at, line_ends, colons);
    std::size_t length = std::min<std::size_t>(group, static_cast<std::size_t>(limit - at));
    if (length < group) {
      std::uint64_t valid = (std::uint64_t{1} << length) - 1;
      line_ends &= valid;
      colons &= valid;
    }
    std::int64_t offset = reader_.offset_of(at);
    std::uint64_t starts = (line_ends << 1) | std::uint64_t{line_start_next_};
    std::uint64_t headers = colons & starts;
    // The other colons begin a piece only 127, 254... bytes into a line, and
    // only in the line under way when the group began: later lines in the
    // group began in it, less than 64 bytes ago.
    std::uint64_t before_line_end =
        line_ends == 0 ? ~std::uint64_t{0} : (line_ends & -line_ends) - 1;
    std::uint64_t inside = colons & ~starts & before_line_end;
    if (inside != 0 && offset + static_cast<std::int64_t>(group) - line_start_ > longest_piece) {
      for (std::uint64_t bits = inside; bits != 0; bits &= bits - 1) {
        std::int64_t into_line = offset + std::countr_zero(bits) - line_start_;
        if (piece_begins_in_line(into_line, ':', '\0')) headers |= bits & -bits;
      }
    }
    for (; headers != 0; headers &= headers - 1) {
      unsigned i = static_cast<unsigned>(std::countr_zero(headers));
      std::int64_t line = (starts >> i & 1) ? offset + i : line_start_;
      if (line >= chunk_.end) return false;  // the next chunk's
      take_piece(at + i, offset + i);
      if (stopped_) return false;
    }
    line_start_next_ = (line_ends >> (length - 1)) & 1;
    if (line_ends != 0) line_start_ = offset + 64 - std::countl_zero(line_ends);
    at += length;
    if (line_start_ >= chunk_.end) return false;
  }
  return !reader_.at_end();
}

// Moves at to the first line that begins at the chunk's start or after it.
bool chunk_scanner::find_first_line(const char*& at) {
  if (chunk_.begin == 0) return true;
  char before;
  ssize_t got;
  while ((got = ::pread(chunk_.fd, &before, 1, chunk_.begin - 1)) < 0 && errno == EINTR) {
  }
  if (got < 0) {
    stop(scan_stop::kind::plain, chunk_.begin - 1, errno);
    return false;
  }
  if (got == 1 && before == '\n') return true;
  // A line that begins here ends before the chunk's last byte; past that,
  // the line under way is another chunk's, however long it runs.
  for (;;) {
    std::int64_t left = chunk_.end - 1 - reader_.offset_of(at);
    std::size_t window = static_cast<std::size_t>(std::min<std::int64_t>(left, reader_.end() - at));
    if (const void* line_end = std::memchr(at, '\n', window)) {
      at = static_cast<const char*>(line_end) + 1;
      return true;
    }
    if (static_cast<std::int64_t>(window) == left) return false;
    at = reader_.end();
    if (!reader_.read_on(at)) {
      if (reader_.error() != 0) read_failed();
      return false;
    }
    at = reader_.begin();
  }
}

void chunk_scanner::run() {
  if (!reader_.start(chunk_.begin)) {
    if (reader_.error() != 0) read_failed();
    return;
  }
  const char* at = reader_.begin();
  if (!find_first_line(at)) return;
  line_start_ = reader_.offset_of(at);
  while (scan_window(at)) {
    if (!reader_.read_on(at)) {
      if (reader_.error() != 0) read_failed();
      return;
    }
    at = reader_.begin();
  }
}

}  // namespace

scan_buffer::scan_buffer() = default;

scan_buffer::~scan_buffer() {
  if (mapping_ != nullptr) ::munmap(mapping_, mapping_bytes);
  if (names_ != nullptr) ::munmap(names_, repeat_cache::bytes);
}

bool scan_buffer::ready() {
  if (mapping_ != nullptr) return true;
  // The cache of names in a mapping of its own, whose pages come zeroed.
  auto map = [](std::size_t bytes) -> char* {
    void* space =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return space == MAP_FAILED ? nullptr : static_cast<char*>(space);
  };
  if (names_ == nullptr && (names_ = map(repeat_cache::bytes)) == nullptr) return false;
  if ((mapping_ = map(mapping_bytes)) == nullptr) return false;
  blocks_ = mapping_ + page_bytes;
  return true;
}

void scan_chunk(const input_chunk& chunk, scan_buffer& buffer, scan_results& out) {
  if (!buffer.ready()) {
    out.stop.keep_first({scan_stop::kind::plain, {chunk.file, chunk.begin}, errno});
    return;
  }
  chunk_scanner(chunk, buffer, out).run();
}
