#include "header_scan.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <bitset>
#include <cerrno>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "topic_name.h"
#include "worker_pool.h"  // usable_threads

namespace {

constexpr std::size_t max_piece_length = piece_size - 1;
constexpr auto longest_piece = static_cast<std::int64_t>(max_piece_length);
constexpr unsigned most_threads = 8;

// Bytes after those held that are read, 64 at a time, but do not count;
// they are zero, as cut_piece wants its slack.
constexpr std::size_t buffer_slack = std::max<std::size_t>(64, piece_slack);

// Which of 64 bytes are colons and which are LFs, a bit each.
struct byte_bits {
  std::uint64_t colons = 0;
  std::uint64_t newlines = 0;
};

byte_bits bits_of(const char* text) {
  byte_bits bits;
#if defined(__SSE2__)
  const __m128i colon = _mm_set1_epi8(':');
  const __m128i newline = _mm_set1_epi8('\n');
  for (int i = 0; i < 4; ++i) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 16 * i));
    auto colons = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, colon)));
    auto newlines = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, newline)));
    bits.colons |= std::uint64_t{colons} << (16 * i);
    bits.newlines |= std::uint64_t{newlines} << (16 * i);
  }
#else
  for (int i = 0; i < 64; ++i) {
    bits.colons |= std::uint64_t{text[i] == ':'} << i;
    bits.newlines |= std::uint64_t{text[i] == '\n'} << i;
  }
#endif
  return bits;
}

// One thread's reading: the lines that begin in a chunk, a block at a time.
class chunk_scanner {
 public:
  chunk_scanner(help_reader& reader, const wanted_names& names, std::span<std::int64_t> first,
                std::size_t block_size, const std::atomic<bool>& stop)
      : reader_(reader),
        names_(names),
        first_(first),
        stop_(stop),
        capacity_(block_size + 2 * piece_lookahead),
        buffer_(capacity_ + buffer_slack) {}

  // Lowers each name's first offset to that of its first header among the
  // lines that begin in [from, to), and puts in found the number of each
  // name whose offset it lowered. False with errno set on a read error;
  // ends early, with part of the answer, once stop is set.
  bool scan(std::int64_t from, std::int64_t to, std::vector<std::uint32_t>& found);

 private:
  std::int64_t held_end() const { return base_ + static_cast<std::int64_t>(held_); }
  const char* at(std::int64_t offset) const { return buffer_.data() + (offset - base_); }
  std::int64_t offset_of(const void* byte) const {
    return base_ + (static_cast<const char*>(byte) - buffer_.data());
  }
  bool read_on(std::int64_t keep_from);
  bool find_first_line(std::int64_t from, std::int64_t to, std::int64_t& start);
  void scan_colons(std::int64_t from, std::int64_t to, std::vector<std::uint32_t>& found);
  bool surely_not_asked_for(std::int64_t offset) const;
  void take_header(std::int64_t offset, std::vector<std::uint32_t>& found);

  help_reader& reader_;
  const wanted_names& names_;
  std::span<std::int64_t> first_;
  const std::atomic<bool>& stop_;
  std::size_t capacity_;
  std::vector<char> buffer_;
  std::int64_t base_ = 0;  // the file offset of buffer_[0]
  std::size_t held_ = 0;
  bool at_end_ = false;
  // Where the line that holds the next byte to scan begins.
  std::int64_t line_start_ = 0;
};

// Drops the bytes before keep_from and fills the buffer on; at_end_ once
// the file has ended.
bool chunk_scanner::read_on(std::int64_t keep_from) {
  auto dropped = static_cast<std::size_t>(keep_from - base_);
  std::memmove(buffer_.data(), buffer_.data() + dropped, held_ - dropped);
  base_ = keep_from;
  held_ -= dropped;
  while (held_ < capacity_) {
    ssize_t got = reader_.read_raw(held_end(), buffer_.data() + held_, capacity_ - held_);
    if (got < 0) return false;
    if (got == 0) {
      at_end_ = true;
      break;
    }
    held_ += static_cast<std::size_t>(got);
  }
  std::memset(buffer_.data() + held_, 0, buffer_slack);
  return true;
}

// The first line start in [from, to), after an LF at from - 1 or later;
// to when there is none. The buffer then holds the LF.
bool chunk_scanner::find_first_line(std::int64_t from, std::int64_t to, std::int64_t& start) {
  base_ = from - 1;
  held_ = 0;
  for (;;) {
    if (!read_on(held_end())) return false;
    std::int64_t limit = std::min(held_end(), to - 1);
    if (limit > base_) {
      if (const void* newline =
              std::memchr(at(base_), '\n', static_cast<std::size_t>(limit - base_))) {
        start = offset_of(newline) + 1;
        return true;
      }
    }
    if (held_end() >= to - 1 || at_end_) {
      start = to;
      return true;
    }
  }
}

bool chunk_scanner::scan(std::int64_t from, std::int64_t to, std::vector<std::uint32_t>& found) {
  at_end_ = false;
  std::int64_t start = 0;
  if (from == 0) {
    base_ = 0;
    held_ = 0;
    if (!read_on(0)) return false;
  } else if (!find_first_line(from, to, start)) {
    return false;
  }
  if (start >= to) return true;

  line_start_ = start;
  std::int64_t scanned = start;       // colons before this are done
  std::int64_t stop = -1;             // the first line start at or after to, once seen
  std::int64_t stop_search = to - 1;  // an LF here or later ends the chunk's last line
  for (;;) {
    if (stop < 0 && held_end() > stop_search) {
      auto left = static_cast<std::size_t>(held_end() - std::max(stop_search, base_));
      if (const void* newline = std::memchr(at(std::max(stop_search, base_)), '\n', left))
        stop = offset_of(newline) + 1;
      else
        stop_search = held_end();
    }
    // Colons whose piece is wholly held, up to the chunk's end.
    std::int64_t end =
        at_end_ ? held_end() : held_end() - static_cast<std::int64_t>(piece_lookahead);
    if (stop >= 0) end = std::min(end, stop);
    if (end > scanned) {
      scan_colons(scanned, end, found);
      scanned = end;
    }
    if ((stop >= 0 && scanned >= stop) || (at_end_ && scanned >= held_end())) return true;
    if (stop_.load(std::memory_order_relaxed)) return true;
    if (!read_on(std::max(base_, scanned - 1))) return false;
  }
}

// Takes the header pieces among the colons in [from, to), 64 bytes at a
// time: the bits of the colons and of the LFs among them give each colon's
// column in its line.
void chunk_scanner::scan_colons(std::int64_t from, std::int64_t to,
                                std::vector<std::uint32_t>& found) {
  for (std::int64_t block = from; block < to; block += 64) {
    byte_bits bits = bits_of(at(block));
    if (to - block < 64) {
      std::uint64_t held = (std::uint64_t{1} << (to - block)) - 1;
      bits.colons &= held;
      bits.newlines &= held;
    }
    std::uint64_t colons = bits.colons;
    // Where no line that reaches into the block is longer than a piece,
    // only a colon at a line's start opens one.
    if (block + 63 - line_start_ < longest_piece)
      colons &= bits.newlines << 1 | std::uint64_t{line_start_ == block};
    for (; colons != 0; colons &= colons - 1) {
      int bit = std::countr_zero(colons);
      std::uint64_t newlines_before = bits.newlines & ((std::uint64_t{1} << bit) - 1);
      std::int64_t line_start =
          newlines_before != 0 ? block + 64 - std::countl_zero(newlines_before) : line_start_;
      std::int64_t column = block + bit - line_start;
      if (column < longest_piece ? column == 0 : column % longest_piece == 0)
        take_header(block + bit, found);
    }
    if (bits.newlines != 0) line_start_ = block + 64 - std::countl_zero(bits.newlines);
  }
}

// The first byte in text[from, reach) that ends a name as it stands in the
// raw bytes, where it is surely the name of its piece (a blank, an LF or a
// NUL), or a CR, after which it may not be; reach when there is none.
// text[reach, reach + 16) may be read.
std::size_t raw_name_end(const char* text, std::size_t from, std::size_t reach) {
#if defined(__SSE2__)
  for (std::size_t i = from; i < reach; i += 16) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    __m128i stops =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8(' ')),
                                  _mm_cmpeq_epi8(block, _mm_set1_epi8('\t'))),
                     _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('\n')),
                                               _mm_cmpeq_epi8(block, _mm_setzero_si128())),
                                  _mm_cmpeq_epi8(block, _mm_set1_epi8('\r'))));
    if (auto bits = static_cast<unsigned>(_mm_movemask_epi8(stops)))
      return std::min(reach, i + static_cast<std::size_t>(std::countr_zero(bits)));
  }
  return reach;
#else
  // What ends a name as it stands in the raw bytes, where it is surely the
  // name of its piece, and a CR, after which it may not be.
  constexpr std::array<bool, 256> raw_name_stops = [] {
    std::array<bool, 256> stops{};
    for (char c : {' ', '\t', '\n', '\0', '\r'}) stops[static_cast<unsigned char>(c)] = true;
    return stops;
  }();
  std::size_t stop = from;
  while (stop < reach && !raw_name_stops[static_cast<unsigned char>(text[stop])]) ++stop;
  return stop;
#endif
}

// Most headers are short lines whose name ends at a blank, an LF or a NUL
// well inside their piece: there the raw bytes after the colon and its
// blanks are the name, and a name the filter does not know is not asked
// for. Any other header (a CR, the piece's 127th byte or the end of what
// is held within reach) may be: its piece is cut and its name read by the
// rules.
bool chunk_scanner::surely_not_asked_for(std::int64_t offset) const {
  const char* text = at(offset);
  std::size_t reach =
      std::min<std::size_t>(max_piece_length, static_cast<std::size_t>(held_end() - offset));
  std::size_t start = 1;
  while (start < reach && (text[start] == ' ' || text[start] == '\t')) ++start;
  std::size_t stop = raw_name_end(text, start, reach);
  if (stop >= reach || text[stop] == '\r') return false;
  return !names_.may_hold(std::string_view(text + start, stop - start));
}

// Lowers first to offset; whether it did. Threads lower it side by side:
// the lowest offset stays, whichever thread comes last.
bool lower_to(std::int64_t& first, std::int64_t offset) {
  std::atomic_ref<std::int64_t> shared(first);
  std::int64_t now = shared.load(std::memory_order_relaxed);
  while (offset < now)
    if (shared.compare_exchange_weak(now, offset, std::memory_order_relaxed)) return true;
  return false;
}

void chunk_scanner::take_header(std::int64_t offset, std::vector<std::uint32_t>& found) {
  if (surely_not_asked_for(offset)) return;
  piece_cut cut = cut_piece(at(offset), static_cast<std::size_t>(held_end() - offset), at_end_);
  // A CR LF at the end reads as an LF, which ends a name as the end does.
  std::string_view header(at(offset), cut.length - (cut.crlf ? 1 : 0));
  std::uint32_t number = names_.number_of(topic_name(header));
  // A name this chunk has lowered before has an offset below this one: it
  // is put in found once.
  if (number != wanted_names::none && lower_to(first_[number], offset)) found.push_back(number);
}

// The chunks, handed out in order, and how many names have been found in
// the run of them that is read from the first on: a name found in a chunk
// is in the list of that chunk or of one before it (the one that lowered
// its offset to one below), so counting the lists in order counts them.
class chunk_work {
 public:
  chunk_work(std::int64_t chunks, const wanted_names& names)
      : chunks_(chunks),
        results_(static_cast<std::size_t>(chunks)),
        read_(static_cast<std::size_t>(chunks)),
        counted_(names.size()),
        names_(names.distinct()) {}

  // The next chunk to read; false when there is none left or no need.
  bool take(std::int64_t& chunk) {
    if (stop_.load()) return false;
    chunk = next_.fetch_add(1);
    return chunk < chunks_;
  }
  bool last(std::int64_t chunk) const { return chunk == chunks_ - 1; }

  void done(std::int64_t chunk, std::vector<std::uint32_t>&& found) {
    std::lock_guard lock(mutex_);
    results_[static_cast<std::size_t>(chunk)] = std::move(found);
    read_[static_cast<std::size_t>(chunk)] = true;
    for (; read_up_to_ < chunks_ && read_[static_cast<std::size_t>(read_up_to_)]; ++read_up_to_) {
      std::vector<std::uint32_t>& first = results_[static_cast<std::size_t>(read_up_to_)];
      for (std::uint32_t number : first)
        if (!counted_[number]) {
          counted_[number] = true;
          ++counted_names_;
        }
      std::vector<std::uint32_t>().swap(first);
    }
    if (counted_names_ == names_) stop_ = true;
  }

  void fail(int error) {
    std::lock_guard lock(mutex_);
    if (error_ == 0) error_ = error;
    stop_ = true;
  }

  int error() const { return error_; }
  const std::atomic<bool>& stop() const { return stop_; }

 private:
  const std::int64_t chunks_;
  std::atomic<std::int64_t> next_{0};
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::vector<std::uint32_t>> results_;
  std::vector<bool> read_;
  std::int64_t read_up_to_ = 0;  // chunks before this are counted
  std::vector<bool> counted_;    // of each name
  std::size_t counted_names_ = 0;
  const std::size_t names_;
  int error_ = 0;
};

void read_chunks(help_reader& reader, const wanted_names& names, std::span<std::int64_t> first,
                 const header_scan_options& options, chunk_work& work) {
  try {
    chunk_scanner scanner(reader, names, first, options.block_size, work.stop());
    std::int64_t chunk;
    while (work.take(chunk)) {
      std::vector<std::uint32_t> found;
      std::int64_t from = chunk * options.chunk_size;
      // The last chunk reads on to the end, should the file have grown.
      std::int64_t to =
          work.last(chunk) ? std::numeric_limits<std::int64_t>::max() : from + options.chunk_size;
      if (!scanner.scan(from, to, found)) return work.fail(errno);
      work.done(chunk, std::move(found));
    }
  } catch (const std::bad_alloc&) {
    work.fail(ENOMEM);
  }
}

}  // namespace

std::uint64_t wanted_names::hash_of(std::string_view name) {
  return std::hash<std::string_view>{}(name);
}

std::uint32_t wanted_names::tag_of(std::uint64_t hash) const {
  // The top bits of the hash, which do not place the slot.
  int tag_bits = std::countl_zero(number_mask_);
  if (tag_bits == 0) return 0;
  return static_cast<std::uint32_t>(hash >> (64 - tag_bits)) << (32 - tag_bits);
}

std::size_t wanted_names::bit_of(std::string_view name) {
  auto byte = [&](std::size_t i) { return static_cast<std::size_t>(name[i] & 0xFF); };
  return (name.size() * 0x9E37 ^ byte(0) * 0x85EB ^ byte(name.size() / 2) * 0x27D5 ^
          byte(name.size() - 1) * 0xC2B3) %
         bit_count;
}

wanted_names::wanted_names(std::size_t count, name_source name_of)
    : count_(count),
      name_of_(std::move(name_of)),
      number_mask_(static_cast<std::uint32_t>(std::bit_ceil(std::uint64_t{count} + 1) - 1)),
      slots_(std::max<std::size_t>(16, std::bit_ceil(2 * count)), 0) {
  // Many names are entered by several threads: a name lands in a slot by a
  // compare and swap, and where two threads enter one name the lower number
  // stays, so number_of gives the same on any number of threads.
  constexpr std::size_t names_a_thread = std::size_t{1} << 16;
  unsigned threads = static_cast<unsigned>(
      std::min<std::size_t>(std::min(most_threads, usable_cpus()), count / names_a_thread + 1));
  std::atomic<std::size_t> next{0};
  std::mutex merge;
  auto enter_some = [&] {
    entered own;
    for (std::size_t from; (from = next.fetch_add(names_a_thread)) < count;)
      enter(from, std::min(count, from + names_a_thread), own);
    std::lock_guard lock(merge);
    bits_ |= own.bits;
    distinct_ += own.names;
    repeats_ = repeats_ || own.repeats;
  };
  std::vector<std::thread> helpers;
  for (unsigned i = 1; i < threads; ++i) {
    try {
      helpers.emplace_back(enter_some);
    } catch (const std::exception&) {
      // No thread, or no memory for one (a helpers vector that could not
      // grow, with helpers already running, would end the process when
      // unwound): fewer threads enter the same names.
      break;
    }
  }
  enter_some();
  for (std::thread& helper : helpers) helper.join();
}

void wanted_names::enter(std::size_t from, std::size_t to, entered& own) {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t k = from; k < to; ++k) {
    std::string_view wanted = name(k);
    if (wanted.empty()) continue;
    std::uint64_t hash = hash_of(wanted);
    const std::uint32_t tag = tag_of(hash);
    const auto entry = tag | static_cast<std::uint32_t>(k + 1);
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      std::atomic_ref<std::uint32_t> slot(slots_[at]);
      std::uint32_t held = slot.load(std::memory_order_relaxed);
      if (held == 0 && slot.compare_exchange_strong(held, entry, std::memory_order_relaxed)) {
        own.bits.set(bit_of(wanted));
        ++own.names;
        break;
      }
      // A slot taken stays taken: held is what is there now.
      if ((held & ~number_mask_) != tag || name(number_in(held)) != wanted) continue;
      own.repeats = true;
      while (number_in(held) > k &&
             !slot.compare_exchange_weak(held, entry, std::memory_order_relaxed)) {
      }
      break;
    }
  }
}

std::uint32_t wanted_names::number_of(std::string_view name) const {
  if (!may_hold(name)) return none;
  std::uint64_t hash = hash_of(name);
  const std::uint32_t tag = tag_of(hash);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = hash & mask; slots_[at] != 0; at = (at + 1) & mask) {
    std::uint32_t slot = slots_[at];
    if ((slot & ~number_mask_) == tag && this->name(number_in(slot)) == name)
      return number_in(slot);
  }
  return none;
}

bool find_first_headers(help_reader& reader, const wanted_names& names,
                        std::span<std::int64_t> first, const header_scan_options& options) {
  std::fill(first.begin(), first.end(), no_header);
  if (names.distinct() == 0) return true;
  std::int64_t size = reader.size();
  if (size < 0) return false;

  std::int64_t chunks =
      std::max<std::int64_t>(1, (size + options.chunk_size - 1) / options.chunk_size);
  unsigned threads =
      options.threads != 0 ? options.threads : std::min(most_threads, usable_threads());
  threads = static_cast<unsigned>(std::min<std::int64_t>(threads, chunks));

  chunk_work work(chunks, names);
  std::vector<std::thread> helpers;
  helpers.reserve(threads);
  for (unsigned i = 1; i < threads; ++i) {
    try {
      helpers.emplace_back(read_chunks, std::ref(reader), std::cref(names), first,
                           std::cref(options), std::ref(work));
    } catch (const std::exception&) {
      break;  // no thread or no memory for one: fewer threads read the same chunks
    }
  }
  read_chunks(reader, names, first, options, work);
  for (std::thread& helper : helpers) helper.join();
  if (work.error() != 0) {
    errno = work.error();
    return false;
  }
  // A name given again is where its first mention is.
  if (names.has_repeats())
    for (std::size_t k = 0; k < first.size(); ++k)
      if (std::uint32_t number = names.number_of(names.name(k)); number != wanted_names::none)
        first[k] = first[number];
  return true;
}
