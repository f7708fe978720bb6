#include "piece_facts.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "definitions.h"
#include "help_reader.h"
#include "index_format.h"
#include "topic_name.h"

namespace {

constexpr std::size_t block_bytes = std::size_t{64} << 10;

// The bytes of a chunk, read on block by block: data[at, held) are read
// and not yet cut, data[0] stands at offset in the file.
class chunk_bytes {
 public:
  chunk_bytes(int fd, std::int64_t offset, chunk_buffer& buffer)
      : fd_(fd), offset_(offset), data_(buffer) {
    data_.resize(block_bytes + piece_slack);
  }

  const char* at() const { return data_.data() + at_; }
  std::size_t available() const { return held_ - at_; }
  std::int64_t offset() const { return offset_ + static_cast<std::int64_t>(at_); }
  bool at_end() const { return at_end_; }
  void skip(std::size_t bytes) { at_ += bytes; }

  // Reads on until bytes are available or the file ends; false (errno
  // set) on a read error.
  bool want(std::size_t bytes) {
    while (available() < bytes && !at_end_)
      if (!read_on()) return false;
    return true;
  }

 private:
  bool read_on() {
    std::memmove(data_.data(), at(), available());
    offset_ += static_cast<std::int64_t>(at_);
    held_ -= at_;
    at_ = 0;
    std::size_t room = block_bytes - held_;
    while (room > 0) {
      ssize_t got =
          ::pread(fd_, data_.data() + held_, room, offset_ + static_cast<std::int64_t>(held_));
      if (got < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if (got == 0) {
        at_end_ = true;
        break;
      }
      held_ += static_cast<std::size_t>(got);
      room -= static_cast<std::size_t>(got);
    }
    // cut_piece may read piece_slack bytes past what is held.
    std::memset(data_.data() + held_, 0, piece_slack);
    return true;
  }

  int fd_;
  std::int64_t offset_;
  chunk_buffer& data_;
  std::size_t at_ = 0;
  std::size_t held_ = 0;
  bool at_end_ = false;
};

// Moves bytes to the first line that begins in [begin, end); false when
// none does or a read fails (errno set then).
bool find_first_line(chunk_bytes& bytes, std::int64_t end, bool& failed) {
  // bytes starts at the byte before the chunk: a line begins after each LF
  // that stands before end - 1.
  for (;;) {
    if (!bytes.want(1)) return !(failed = true);
    std::int64_t left = end - 1 - bytes.offset();
    if (left <= 0 || bytes.available() == 0) return false;
    auto window = static_cast<std::size_t>(std::min<std::int64_t>(left, bytes.available()));
    if (const void* line_end = std::memchr(bytes.at(), '\n', window)) {
      bytes.skip(static_cast<std::size_t>(static_cast<const char*>(line_end) - bytes.at()) + 1);
      return true;
    }
    bytes.skip(window);
  }
}

bool is_ordinary(std::string_view text, std::int64_t offset) {
  // The piece at offset 0 may begin with a byte order mark.
  if (offset == 0) return false;
  char first = text.front();
  if (first == ':' || first == '#' || first == '\n' || first == '\r') return false;
  std::string_view before_end = text.substr(0, text.size() - 1);
  if (before_end.find('\0') != std::string_view::npos ||
      before_end.find('\r') != std::string_view::npos)
    return false;
  return text.back() != '\0' && text.back() != '\r';
}

class fact_list {
 public:
  explicit fact_list(chunk_facts& out) : out_(out) {}

  void add(std::string_view text, std::int64_t offset, bool begins_line) {
    bool ends_line = text.back() == '\n';
    if (is_ordinary(text, offset)) {
      auto size = static_cast<std::uint8_t>(text.size());
      if (begins_line && ends_line) return add_ordinary(piece_fact::kind::ordinary_lines, 0, true);
      return add_ordinary(piece_fact::kind::ordinary, size, ends_line);
    }
    piece_traits traits = traits_of(text);
    out_.facts.push_back({offset, static_cast<std::uint32_t>(out_.texts.size()),
                          static_cast<std::uint8_t>(text.size()), piece_fact::kind::text, ends_line,
                          traits});
    out_.texts.append(text);
    if (traits.name_size == 0 || traits.name_size >= name_size) return;
    out_.named.push_back({definitions::hash_of(text.substr(traits.name_start, traits.name_size)),
                          static_cast<std::uint32_t>(out_.facts.size() - 1)});
  }

 private:
  void add_ordinary(piece_fact::kind what, std::uint8_t size, bool ends_line) {
    if (!out_.facts.empty()) {
      piece_fact& last = out_.facts.back();
      if (last.what == what && last.size == size && last.ends_line == ends_line) {
        ++last.offset_or_count;
        return;
      }
    }
    out_.facts.push_back({1, 0, size, what, ends_line});
  }

  chunk_facts& out_;
};

}  // namespace

piece_traits traits_of(std::string_view text) {
  piece_traits traits;
  traits.nul = text.find('\0') != std::string_view::npos;
  traits.cr = text.find('\r') != std::string_view::npos;
  traits.header = is_topic_header(text);
  if (traits.header) {
    std::string_view name = topic_name(text);
    traits.name_start = static_cast<std::uint8_t>(name.data() - text.data());
    traits.name_size = static_cast<std::uint8_t>(name.size());
  }
  return traits;
}

std::size_t chunk_facts::bytes() const {
  return facts.capacity() * sizeof(piece_fact) + texts.capacity() +
         named.capacity() * sizeof(named_header);
}

void scan_chunk(int fd, chunk_facts& out, chunk_buffer& buffer) {
  out.facts.clear();
  out.texts.clear();
  out.named.clear();
  out.error = 0;
  chunk_bytes bytes(fd, out.begin == 0 ? 0 : out.begin - 1, buffer);
  bool failed = false;
  if (out.begin != 0 && !find_first_line(bytes, out.end, failed)) {
    if (failed) out.error = errno;
    return;
  }
  fact_list facts(out);
  char folded[piece_size];
  bool begins_line = true;
  for (;;) {
    std::int64_t offset = bytes.offset();
    if (begins_line && offset >= out.end) return;  // the next chunk's line
    if (!bytes.want(piece_lookahead)) {
      out.error = errno;
      return;
    }
    piece_cut cut = cut_piece(bytes.at(), bytes.available(), bytes.at_end());
    if (cut.length == 0) return;
    std::string_view text(bytes.at(), cut.length);
    if (cut.crlf) {
      // The reader delivers the pair as an LF where the CR stands.
      std::memcpy(folded, text.data(), cut.length - 1);
      folded[cut.length - 1] = '\n';
      text = std::string_view(folded, cut.length);
    }
    facts.add(text, offset, begins_line);
    begins_line = text.back() == '\n';
    bytes.skip(cut.taken);
  }
}
