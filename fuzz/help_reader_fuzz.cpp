// Any bytes through the help text reader: the pieces must be exactly the
// text, cut by the rules, each at the offset where its bytes begin; a piece
// begins at an offset just where one of them does; and the header scan
// finds the first header of each name that reading piece by piece finds.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "header_scan.h"
#include "help_reader.h"
#include "topic_name.h"

namespace {

struct read_piece {
  std::string text;
  std::int64_t offset;
};

std::vector<read_piece> read_from(const char* path, std::int64_t offset) {
  help_reader reader;
  FUZZ_CHECK(reader.open(path));
  FUZZ_CHECK(reader.seek(offset));
  std::vector<read_piece> pieces;
  piece next;
  help_reader::result result;
  while ((result = reader.next(next)) == help_reader::result::piece)
    pieces.push_back({std::string(next.text), next.offset});
  FUZZ_CHECK(result == help_reader::result::end_of_file);
  return pieces;
}

void check_name(std::string_view piece) {
  if (!is_topic_header(piece)) return;
  std::string_view name = topic_name(piece);
  FUZZ_CHECK(name.find_first_of(std::string_view(" \t\n\0", 4)) == std::string_view::npos);
  FUZZ_CHECK(name.empty() || piece.find(name) != std::string_view::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view raw(reinterpret_cast<const char*>(data), size);
  memory_file file(raw);
  std::vector<read_piece> pieces = read_from(file.path(), 0);

  std::size_t end = raw.size();
  if (end > 0 && raw[end - 1] == '\x1A') --end;
  std::size_t at = 0;  // where the next piece's bytes begin in raw
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const std::string& text = pieces[i].text;
    FUZZ_CHECK(!text.empty() && text.size() <= 127);
    FUZZ_CHECK(i + 1 == pieces.size() || text.back() == '\n' || text.size() == 127);
    FUZZ_CHECK(text.find('\n') == std::string::npos || text.find('\n') == text.size() - 1);
    FUZZ_CHECK(pieces[i].offset == static_cast<std::int64_t>(at));
    if (raw.substr(at, text.size()) == text) {
      FUZZ_CHECK(!text.ends_with("\r\n"));  // a CR LF left unfolded
      at += text.size();
      FUZZ_CHECK(!(text.back() == '\r' && at < end && raw[at] == '\n'));  // a CR LF split
    } else {  // only a CR LF folded into the final LF may differ
      FUZZ_CHECK(text.back() == '\n');
      FUZZ_CHECK(raw.substr(at, text.size() - 1) ==
                 std::string_view(text).substr(0, text.size() - 1));
      FUZZ_CHECK(raw.substr(at + text.size() - 1, 2) == "\r\n");
      at += text.size() + 1;
    }
    check_name(text);
  }
  FUZZ_CHECK(at == end);

  // A piece begins where one was read, and nowhere else; some offsets of a
  // long input, every one of a short one.
  {
    help_reader reader;
    FUZZ_CHECK(reader.open(file.path()));
    std::size_t step = std::max<std::size_t>(1, raw.size() / 256);
    std::size_t next = 0;  // the first piece at or after offset
    for (std::size_t offset = 0; offset <= raw.size(); offset += step) {
      while (next < pieces.size() && pieces[next].offset < static_cast<std::int64_t>(offset))
        ++next;
      bool begins =
          next < pieces.size() && pieces[next].offset == static_cast<std::int64_t>(offset);
      FUZZ_CHECK((reader.piece_boundary(static_cast<std::int64_t>(offset)) ==
                  help_reader::boundary::piece_begins) == begins);
    }
  }

  // The scan for first headers, in small chunks and blocks, one thread and
  // several, finds what the pieces show.
  {
    using name_offsets = std::map<std::string, std::int64_t>;
    name_offsets first;
    for (const read_piece& p : pieces)
      if (is_topic_header(p.text) && !topic_name(p.text).empty())
        first.try_emplace(std::string(topic_name(p.text)), p.offset);
    std::vector<std::string_view> names{"absent"};
    for (const auto& [name, offset] : first) names.push_back(name);
    const wanted_names wanted(names.size(), [&](std::size_t k) { return names[k]; });
    const header_scan_options options[] = {{7, 1, 1}, {64, 100, 3}, {4096, 4096, 2}};
    for (const header_scan_options& option : options) {
      help_reader reader;
      FUZZ_CHECK(reader.open(file.path()));
      std::vector<std::int64_t> offsets(names.size());
      FUZZ_CHECK(find_first_headers(reader, wanted, offsets, option));
      name_offsets found;
      for (std::size_t k = 0; k < names.size(); ++k)
        if (offsets[k] != no_header) found.emplace(names[k], offsets[k]);
      FUZZ_CHECK(found == first);
    }
  }

  // Reading on from any piece's offset cuts the same pieces.
  if (!pieces.empty()) {
    std::size_t middle = pieces.size() / 2;
    std::vector<read_piece> again = read_from(file.path(), pieces[middle].offset);
    FUZZ_CHECK(again.size() == pieces.size() - middle);
    for (std::size_t i = 0; i < again.size(); ++i) {
      FUZZ_CHECK(again[i].text == pieces[middle + i].text);
      FUZZ_CHECK(again[i].offset == pieces[middle + i].offset);
    }
  }
  return 0;
}
