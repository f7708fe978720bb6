#include "show_topic.h"

#include <algorithm>
#include <cstdio>

#include "diagnostics.h"
#include "help_reader.h"

namespace {

void write_out(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) fatal_errno();
}

bool is_separator(std::string_view piece) {
  return !piece.empty() && (piece.front() == '\n' || piece.front() == '#');
}

// Reads a piece; false at the end of the file.
bool read_piece(help_reader& reader, const char* path, piece& out) {
  switch (reader.next(out)) {
    case help_reader::result::piece: return true;
    case help_reader::result::end_of_file: return false;
    case help_reader::result::error: break;
  }
  fatal_file(path);
}

void print_text(help_reader& reader, const char* path) {
  piece next;
  // The header piece was indexed here; if the file has changed since and
  // ends before it, there is nothing to show.
  if (!read_piece(reader, path, next)) return;
  std::string_view header = until_nul(next.text);
  write_out(header.substr(std::min<std::size_t>(2, header.size())));

  int separators = 0;
  while (read_piece(reader, path, next)) {
    if (is_separator(next.text)) {
      if (++separators == 2) return;
      if (next.text.front() == '#') continue;  // only an empty line is shown
    }
    write_out(until_nul(next.text));
  }
}

}  // namespace

void show_topic(const help_index& index, const char* word) {
  std::optional<topic_record> record = find_record(index, word);
  if (!record) {
    if (std::printf("No help for %s available.\n", word) < 0) fatal_errno();
    return;
  }
  auto path = index.help_file(record->file_number);
  if (!path) fatal("%s is no help index file", index.path());

  help_reader reader;
  if (!reader.open(path->data()) || !reader.seek(record->offset)) fatal_file(path->data());
  print_text(reader, path->data());
}
