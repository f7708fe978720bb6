/*
 * Boils a chunk of a help file down to a short list of facts. scan_chunk finds the first line that
 * begins in the chunk, seeks there and passes each piece from the reader to fact_list, which
 * merges ordinary pieces into counts and keeps the text and traits of the others, with a hash for
 * indexable names. Chunks share no state here, but scans that run side by side each need a reader
 * of their own, as seek and next move its position.
 */
#include "piece_facts.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "definitions.h"
#include "help_reader.h"
#include "index_format.h"
#include "topic_name.h"

namespace {

// Where the first line that begins in [begin, end) begins: after the first
// LF from begin - 1 on that stands before end - 1. Nothing when no line
// begins there or a read fails (errno set, failed then).
std::optional<std::int64_t> first_line(help_reader& reader, std::int64_t begin, std::int64_t end,
                                       bool& failed) {
  if (begin == 0) return 0;
  char block[4096];
  // Starting one byte early lets an LF at begin - 1 give a line at begin itself. For [100, 200)
  // the bytes 99 to 198 are searched: an LF at 199 starts a line at 200, which the next chunk
  // owns.
  for (std::int64_t offset = begin - 1; offset < end - 1;) {
    auto wanted = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(sizeof block), end - 1 - offset));
    ssize_t got = reader.read_raw(offset, block, wanted);
    if (got <= 0) {
      failed = got < 0;
      return std::nullopt;
    }
    if (const void* line_end = std::memchr(block, '\n', static_cast<std::size_t>(got)))
      return offset + (static_cast<const char*>(line_end) - block) + 1;
    offset += got;
  }
  return std::nullopt;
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
      // A whole line is stored with size 0, so that lines of different lengths still merge: lines
      // of 10, 40 and 7 bytes in a row become one fact with count 3.
      if (begins_line && ends_line) return add_ordinary(piece_fact::kind::ordinary_lines, 0, true);
      return add_ordinary(piece_fact::kind::ordinary, size, ends_line);
    }
    piece_traits traits = traits_of(text);
    // text_start is taken before the append below, while texts still ends where this piece will
    // begin.
    out_.facts.push_back({offset, static_cast<std::uint32_t>(out_.texts.size()),
                          static_cast<std::uint8_t>(text.size()), piece_fact::kind::text, ends_line,
                          traits});
    out_.texts.append(text);
    // A piece that is no header has a name_size of 0 and leaves here too.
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
    out_.facts.push_back({1, 0, size, what, ends_line, {}});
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

void scan_chunk(help_reader& reader, chunk_facts& out) {
  out.facts.clear();
  out.texts.clear();
  out.named.clear();
  out.error = 0;
  bool failed = false;
  std::optional<std::int64_t> start = first_line(reader, out.begin, out.end, failed);
  // A chunk in which no line begins is no error: it ends with no facts and error 0. errno counts
  // only after a failed read or a failed seek.
  if (!start || !reader.seek(*start)) {
    if (failed || start) out.error = errno;
    return;
  }
  // From a line's start the reader cuts the pieces that reading the file
  // from its start cuts.
  fact_list facts(out);
  bool begins_line = true;
  piece next;
  help_reader::result result;
  while ((result = reader.next(next)) == help_reader::result::piece) {
    // Tested only at a line start, so a line that began before end is read to its finish even
    // beyond it.
    if (begins_line && next.offset >= out.end) return;  // the next chunk's line
    facts.add(next.text, next.offset, begins_line);
    begins_line = next.text.back() == '\n';
  }
  if (result == help_reader::result::error) out.error = errno;
}
