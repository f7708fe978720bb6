/*
 * Finds the topics in a stretch of raw help file bytes whose displayed text holds every search
 * word, and reads single topics again later. A chunk_scanner hands each chunk to chunk_scan, which
 * either jumps between matches of one scan word or walks the file piece by piece; both ways end in
 * take_topic, which tests the words and appends to the shared scanned_chunks. The bytes come
 * through a file_window, a sliding buffer that is widened and asked again when a step saw too
 * little. Any hold may move or reallocate that buffer, so a view taken before it is stale.
 */
#include "file_scan.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>

#include "topic_name.h"
#include "word_scan.h"

namespace {

constexpr std::size_t block_bytes = std::size_t{256} << 10;
constexpr std::int64_t max_offset = std::numeric_limits<std::int32_t>::max();
constexpr std::size_t max_name = 31;

}  // namespace

file_window::file_window(std::size_t read_size)
    : read_size_(read_size), buffer_(read_size + piece_slack) {}

// A from equal to end() passes, so an empty stretch at the end of the file counts as held. Once
// at_end_ is set, a to beyond the last byte is met as well.
bool file_window::holds(const help_reader& reader, std::int64_t from, std::int64_t to) const {
  return reader.opening() == opening_ && opening_ != 0 && from >= base_ && from <= end() &&
         (to <= end() || at_end_);
}

// Slides the window forward by keeping the bytes from from on and reading after them. A from
// before base_ or past end() keeps nothing, and the stretch is read anew.
bool file_window::hold(help_reader& reader, std::int64_t from, std::int64_t to,
                       std::int64_t ahead) {
  if (reader.opening() != opening_) {
    opening_ = reader.opening();
    base_ = held_ = 0;
    at_end_ = false;
  } else if (holds(reader, from, to)) {
    return true;
  }
  to = std::max(to, ahead);
  std::size_t kept = 0;
  if (from >= base_ && from <= end()) {  // reads on after what it keeps
    kept = static_cast<std::size_t>(end() - from);
    std::memmove(buffer_.data(), buffer_.data() + (from - base_), kept);
  } else {
    at_end_ = false;
  }
  // Both must be set before the loop, as end() is where the next read begins. With base_ 0, 1000
  // bytes held and from 600, 400 bytes move to the front, and reading goes on at 600 + 400 = 1000.
  base_ = from;
  held_ = kept;
  auto wanted = static_cast<std::size_t>(to - from);
  std::size_t room = std::max(wanted, kept + read_size_);
  // The usable size at least doubles when it grows, so a window widened step by step is not copied
  // at each step. piece_slack stays on top of it and is never counted in held_.
  if (buffer_.size() < room + piece_slack)
    buffer_.resize(std::max(room, 2 * (buffer_.size() - piece_slack)) + piece_slack);
  while (held_ < wanted && !at_end_) {
    // Asks for all that is missing, or for more, up to read_size_, where the buffer has room; the
    // window may thus end beyond to. A short read goes round again.
    std::size_t ask =
        std::max(wanted - held_, std::min(read_size_, buffer_.size() - piece_slack - held_));
    ssize_t got = reader.read_raw(end(), buffer_.data() + held_, ask);
    if (got < 0) return false;
    if (got == 0) at_end_ = true;
    held_ += static_cast<std::size_t>(got);
  }
  std::memset(buffer_.data() + held_, 0, piece_slack);  // what cut_piece may look at
  return true;
}

namespace {

class chunk_scan {
 public:
  explicit chunk_scan(const search_words& words) : window_(block_bytes), words_(words) {}

  // What the chunk from begin to before end of the file that reader has
  // open gives, into out (emptied first). False on an error.
  bool scan(help_reader& reader, std::int64_t begin, std::int64_t end, scanned_chunks& out);

 private:
  // Every topic whose own text a match of the scan word begins in, from
  // begin to before end; the next place to look on. Nothing on an error.
  bool by_word(std::int64_t begin, std::int64_t end);
  // Every topic of the file.
  bool every_topic();
  bool hit(std::int64_t at, std::int64_t& next);
  bool take_topic(std::int64_t header, std::int64_t& next);

  help_reader* reader_ = nullptr;
  file_window window_;
  // Only a reference: the words must outlive the scanner.
  const search_words& words_;
  scanned_chunks* out_ = nullptr;
  // The header taken last in this chunk, so that further matches in its topic do not add it twice;
  // -1 for none.
  std::int64_t last_header_ = -1;
  std::string shown_;
  std::vector<shown_run> runs_;
};

bool chunk_scan::scan(help_reader& reader, std::int64_t begin, std::int64_t end,
                      scanned_chunks& out) {
  reader_ = &reader;
  out_ = &out;
  last_header_ = -1;
  return words_.scan_word().empty() ? every_topic() : by_word(begin, end);
}

// Looks at one block at a time, each with tail more bytes. For a word of 5 bytes, tail is 4: the
// first block from 0 searches bytes 0 to 262147, so a match beginning at 262143 is seen whole, and
// the next block can begin at 262144 without missing or repeating one.
bool chunk_scan::by_word(std::int64_t begin, std::int64_t end) {
  word_finder finder(words_.scan_word());
  const auto tail = static_cast<std::int64_t>(finder.word().size() - 1);
  const auto block = static_cast<std::int64_t>(block_bytes);
  for (std::int64_t at = begin; at < end;) {
    // A match that begins before end is looked for whole.
    bool last = end - at <= block;
    std::int64_t wanted = (last ? end : at + block) + tail;
    if (!window_.hold(*reader_, at, wanted)) return false;
    raw_window view = window_.view();
    std::int64_t limit = std::min(window_.end(), wanted);
    std::size_t found =
        finder.next(view.text.substr(0, static_cast<std::size_t>(limit - view.base)),
                    static_cast<std::size_t>(at - view.base));
    if (found == std::string_view::npos) {
      if (limit < wanted || last) return true;  // the file or the chunk ended
      at = wanted - tail;
      continue;
    }
    std::int64_t match = view.base + static_cast<std::int64_t>(found);
    if (match >= end) return true;
    if (!hit(match, at)) return false;
  }
  return true;
}

// The topic that the match at lies in, once; next is after it.
bool chunk_scan::hit(std::int64_t at, std::int64_t& next) {
  next = at + 1;
  std::int64_t earlier = 4096, later = 4096;
  for (;;) {
    raw_window view = window_.view();
    topic_start start = find_topic_start(view, static_cast<std::size_t>(at - view.base));
    switch (start.found) {
      case topic_start::kind::no_topic: return true;
      case topic_start::kind::header: {
        std::int64_t header = view.base + static_cast<std::int64_t>(start.header);
        if (header == last_header_) return true;
        if (!take_topic(header, next)) return false;
        // The match may lie behind the topic's own text, where own.next is not past it; the search
        // must still move on.
        next = std::max(next, at + 1);
        return true;
      }
      case topic_start::kind::need_earlier:
        if (!window_.hold(*reader_, std::max<std::int64_t>(0, at - earlier), window_.end()))
          return false;
        earlier *= 2;
        break;
      case topic_start::kind::need_later:
        if (!window_.hold(*reader_, view.base, window_.end() + later)) return false;
        later *= 2;
        break;
    }
  }
}

// Reads the topic at header and keeps it when it holds every word.
bool chunk_scan::take_topic(std::int64_t header, std::int64_t& next) {
  last_header_ = header;
  own_text own;
  for (std::int64_t later = 4096;; later *= 2) {
    raw_window view = window_.view();
    shown_.clear();
    runs_.clear();
    if (read_own_text(view, static_cast<std::size_t>(header - view.base), shown_, own, &runs_)) {
      next = view.base + static_cast<std::int64_t>(own.next);
      break;
    }
    if (!window_.hold(*reader_, header, window_.end() + later)) return false;
  }
  if (header > max_offset || own.name.empty() || own.name.size() > max_name) return true;
  std::uint32_t places = 0;
  if (!words_.held_by(shown_, places)) return true;
  summary_place summary = place_summary(shown_, words_);
  // name_at is taken before the name is appended: with 6 bytes in names, this one begins at 6.
  // held has 5 bits, so the count is capped at 31; 40 would otherwise be stored as 8. summary_at
  // holds the header's offset until a place is found below.
  scanned_topic topic{static_cast<std::uint32_t>(header),
                      static_cast<std::uint32_t>(out_->names.size()),
                      places,
                      static_cast<std::uint32_t>(std::min<std::size_t>(shown_.size(), UINT32_MAX)),
                      static_cast<std::uint32_t>(header),
                      static_cast<std::uint8_t>(own.name.size()),
                      static_cast<std::uint8_t>(summary.length),
                      0,
                      static_cast<std::uint8_t>(std::min(words_.held_by_name(own.name), most_held)),
                      static_cast<std::uint8_t>(words_.equals_name(own.name) ? 1 : 0)};
  if (summary.cut_before) topic.summary_cuts |= scanned_topic::cut_before;
  if (summary.cut_after) topic.summary_cuts |= scanned_topic::cut_after;
  if (summary.length > 0) {
    // raw_place counts from the base of the view that filled runs_, so the window must not be
    // moved between that reading and this sum.
    std::size_t raw = raw_place(runs_, summary.start, summary.length);
    std::int64_t at =
        raw == std::string_view::npos ? -1 : window_.view().base + static_cast<std::int64_t>(raw);
    // An offset too large for 32 bits is treated like a joined line: the summary is made from the
    // topic again.
    if (at < 0 || at > UINT32_MAX)
      topic.summary_cuts |= scanned_topic::joined;
    else
      topic.summary_at = static_cast<std::uint32_t>(at);
  }
  if (!out_->topics.push_back(topic) || !out_->names.append(own.name)) throw std::bad_alloc();
  return true;
}

// Takes no begin or end: each call gives the topics of the whole file, so a file scanned this way
// should be one chunk.
bool chunk_scan::every_topic() {
  for (std::int64_t at = 0;;) {
    if (!window_.hold(*reader_, at, at + static_cast<std::int64_t>(piece_lookahead))) return false;
    raw_window view = window_.view();
    auto offset = static_cast<std::size_t>(at - view.base);
    piece_cut cut = cut_piece(view.text.data() + offset, view.text.size() - offset, view.at_end);
    // Tested before the byte at offset is looked at, which exists only if the piece is not empty.
    if (cut.taken == 0) return true;
    if (view.text[offset] != ':') {
      at += static_cast<std::int64_t>(cut.taken);
      continue;
    }
    std::int64_t next = at;
    if (!take_topic(at, next)) return false;
    at = std::max(next, at + static_cast<std::int64_t>(cut.taken));
  }
}

}  // namespace

struct chunk_scanner::state {
  state(const search_words& words, scanned_chunks& found) : scan(words), found(found) {}
  chunk_scan scan;
  scanned_chunks& found;
};

chunk_scanner::chunk_scanner(const search_words& words, scanned_chunks& found)
    : state_(std::make_unique<state>(words, found)) {}

// Defined here, where state is complete, as unique_ptr needs to delete it.
chunk_scanner::~chunk_scanner() = default;

chunk_found chunk_scanner::scan(help_reader& reader, std::int64_t begin, std::int64_t end) {
  scanned_chunks& found = state_->found;
  chunk_found out{found.topics.size(), 0, found.names.size(), 0, 0};
  if (!state_->scan.scan(reader, begin, end, found)) {
    // Saved first, before the calls below can change errno.
    out.error = errno;
    // What a failed chunk found is no part of the next.
    found.topics.resize(out.first_topic);
    found.names.resize(out.first_name);
    return out;
  }
  out.topic_count = found.topics.size() - out.first_topic;
  out.name_bytes = found.names.size() - out.first_name;
  return out;
}

// error is written only on a failed read; a caller must clear it beforehand to tell that from a
// missing header. The stretch asked for grows from 512 to 1024, 2048 and so on until the topic is
// read whole.
bool topic_reader::read(help_reader& reader, std::int64_t offset, std::string& shown, int& error) {
  own_text own;
  for (std::int64_t later = 512;; later *= 2) {
    if (!window_.hold(reader, offset, offset + later)) {
      error = errno;
      return false;
    }
    raw_window view = window_.view();
    auto header = static_cast<std::size_t>(offset - view.base);
    if (header >= view.text.size() || view.text[header] != ':') return false;
    shown.clear();
    if (read_own_text(view, header, shown, own)) return true;
  }
}
