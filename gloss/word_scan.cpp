#include "word_scan.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "suggest.h"
#include "topic_name.h"

namespace {

bool matches_at(const char* text, std::string_view word) {
  for (std::size_t i = 0; i < word.size(); ++i)
    if (ascii_lower(text[i]) != word[i]) return false;
  return true;
}

// The file a block at a time. The bytes that a match or a header piece not
// yet checked may still need stay for the next block.
class file_scan {
 public:
  file_scan(help_reader& reader, const placed_topics& topics, std::string_view word,
            std::vector<std::size_t>& holding)
      : reader_(reader),
        topics_(topics),
        word_(word),
        holding_(holding),
        buffer_(std::max(word.size(), piece_lookahead + 1) + scan_block_size + piece_slack) {}

  scan_result run();

 private:
  std::int64_t held_end() const { return base_ + static_cast<std::int64_t>(held_); }
  const char* at(std::int64_t offset) const { return buffer_.data() + (offset - base_); }
  bool check_headers();
  bool header_in_place(const topic_record& topic) const;
  void find_matches();
  void keep_tail();

  help_reader& reader_;
  const placed_topics& topics_;
  std::string_view word_;
  std::vector<std::size_t>& holding_;
  std::vector<char> buffer_;
  std::int64_t base_ = 0;  // the file offset of buffer_[0]
  std::size_t held_ = 0;
  bool at_end_ = false;
  std::size_t checked_ = 0;  // topics whose header is proven in place
  std::size_t after_ = 0;    // the first topic after the last match
  std::int64_t from_ = 0;    // where matches are looked for on
};

scan_result file_scan::run() {
  for (;;) {
    ssize_t got = reader_.read_raw(held_end(), buffer_.data() + held_, scan_block_size);
    if (got < 0) return scan_result::error;
    if (std::memchr(buffer_.data() + held_, '\0', static_cast<std::size_t>(got)) != nullptr)
      return scan_result::cannot_tell;
    held_ += static_cast<std::size_t>(got);
    at_end_ = got == 0;
    std::memset(buffer_.data() + held_, 0, piece_slack);
    if (!check_headers()) return scan_result::cannot_tell;
    find_matches();
    if (at_end_) return scan_result::done;
    keep_tail();
  }
}

// Every header whose piece is wholly held, or all once the file has ended.
bool file_scan::check_headers() {
  for (; checked_ < topics_.size(); ++checked_) {
    const topic_record& topic = topics_[checked_];
    if (!at_end_ && topic.offset + static_cast<std::int64_t>(piece_lookahead) > held_end())
      return true;
    if (!header_in_place(topic)) return false;
  }
  return true;
}

// A newline ends a piece however the file is cut, so a header piece after
// one is where reading the whole file would meet it.
bool file_scan::header_in_place(const topic_record& topic) const {
  if (topic.offset < 0 || topic.offset >= held_end()) return false;
  if (topic.offset > 0 && *at(topic.offset - 1) != '\n') return false;
  piece_cut cut =
      cut_piece(at(topic.offset), static_cast<std::size_t>(held_end() - topic.offset), at_end_);
  std::string_view header(at(topic.offset), cut.length);
  char folded[piece_size];  // the piece as read, its CR LF folded
  if (cut.crlf) {
    std::memcpy(folded, header.data(), header.size() - 1);
    folded[header.size() - 1] = '\n';
    header = std::string_view(folded, header.size());
  }
  return is_topic_header(header) && topic_name(header) == record_name(topic);
}

// A match belongs to the last topic that begins at or before it; the
// search goes on at the next topic.
void file_scan::find_matches() {
  std::string_view text(buffer_.data(), held_);
  while (from_ < held_end()) {
    std::size_t found = find_ignoring_case(text, word_, static_cast<std::size_t>(from_ - base_));
    if (found == std::string_view::npos) {
      // A match may still begin in the last bytes, the next block ending it.
      from_ = std::max(from_, held_end() - static_cast<std::int64_t>(word_.size() - 1));
      return;
    }
    std::int64_t match = base_ + static_cast<std::int64_t>(found);
    while (after_ < topics_.size() && topics_[after_].offset <= match) ++after_;
    if (after_ > 0) holding_.push_back(after_ - 1);
    from_ =
        after_ < topics_.size() ? topics_[after_].offset : std::numeric_limits<std::int64_t>::max();
  }
}

void file_scan::keep_tail() {
  std::int64_t keep = std::min(from_, held_end());
  if (checked_ < topics_.size()) keep = std::min(keep, std::int64_t{topics_[checked_].offset} - 1);
  keep = std::max(keep, base_);
  std::size_t dropped = static_cast<std::size_t>(keep - base_);
  std::memmove(buffer_.data(), buffer_.data() + dropped, held_ - dropped);
  base_ = keep;
  held_ -= dropped;
}

}  // namespace

std::size_t find_ignoring_case(std::string_view text, std::string_view word, std::size_t start) {
  if (word.empty() || text.size() < word.size()) return std::string_view::npos;
  const std::size_t last = word.size() - 1;
  const std::size_t end = text.size() - last;  // matches begin before this
  std::size_t i = start;
#if defined(__SSE2__)
  // Sixteen places at a time are tried by their first and last byte, in
  // either case; only where both fit is the whole word compared.
  auto either = [](char c) { return std::pair(_mm_set1_epi8(c), _mm_set1_epi8(ascii_upper(c))); };
  const auto [first_lower, first_upper] = either(word.front());
  const auto [last_lower, last_upper] = either(word.back());
  for (; i + 16 <= end; i += 16) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i + last));
    __m128i fit =
        _mm_and_si128(_mm_or_si128(_mm_cmpeq_epi8(a, first_lower), _mm_cmpeq_epi8(a, first_upper)),
                      _mm_or_si128(_mm_cmpeq_epi8(b, last_lower), _mm_cmpeq_epi8(b, last_upper)));
    for (auto bits = static_cast<unsigned>(_mm_movemask_epi8(fit)); bits != 0; bits &= bits - 1) {
      std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(bits));
      if (matches_at(text.data() + at, word)) return at;
    }
  }
#endif
  for (; i < end; ++i)
    if (matches_at(text.data() + i, word)) return i;
  return std::string_view::npos;
}

scan_result scan_help_file(help_reader& reader, const placed_topics& topics, std::string_view word,
                           std::vector<std::size_t>& holding) {
  scan_result result = file_scan(reader, topics, word, holding).run();
  if (result != scan_result::done) holding.clear();
  return result;
}
