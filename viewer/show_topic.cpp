#include "show_topic.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "diagnostics.h"
#include "help_reader.h"
#include "topic_name.h"

namespace {

void write_out(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) fatal_errno();
}

void no_help(const char* word) {
  if (std::printf("No help for %s available.\n", word) < 0) fatal_errno();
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

void open_help_text(help_reader& reader, const char* path) {
  switch (reader.open_regular(path)) {
    case help_reader::open_result::opened: return;
    case help_reader::open_result::failed: fatal_file(path);
    case help_reader::open_result::not_a_file: fatal("%s is no help text file", path);
  }
}

// Whether the piece at offset is the header of the topic name.
bool header_at(help_reader& reader, const char* path, std::int64_t offset, std::string_view name,
               piece& header) {
  if (!reader.seek(offset)) fatal_file(path);
  return read_piece(reader, path, header) && is_topic_header(header.text) &&
         topic_name(header.text) == name;
}

void print_text(help_reader& reader, const char* path, const piece& header_piece) {
  std::string_view header = until_nul(header_piece.text);
  write_out(header.substr(std::min<std::size_t>(2, header.size())));

  int separators = 0;
  piece next;
  while (read_piece(reader, path, next)) {
    if (is_separator(next.text)) {
      if (++separators == 2) return;
      if (next.text.front() == '#') continue;  // only an empty line is shown
    }
    write_out(until_nul(next.text));
  }
}

}  // namespace

void show_topic(const help_index& index, const char* word, changed_files& changed) {
  std::optional<topic_record> record = find_record(index, word);
  if (!record) return no_help(word);
  auto slot = index.help_file(record->file_number);
  if (!slot) fatal("%s is no help index file", index.path());
  const char* path = slot->data();
  std::string_view name = record_name(*record);

  help_reader reader;
  open_help_text(reader, path);
  piece header;
  if (!changed.contains(path)) {
    if (header_at(reader, path, record->offset, name, header))
      return print_text(reader, path, header);
    warn("%s has changed since it was indexed", path);
    changed.learn(path, reader);
  }
  std::optional<std::int64_t> now = changed.position(path, name);
  if (!now) return no_help(word);
  // Only a file that changes again while it is shown can fail this check.
  if (header_at(reader, path, *now, name, header)) print_text(reader, path, header);
}
