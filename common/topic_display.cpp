/*
 * Finds a topic's header piece in a help file and writes the topic from there. open_topic opens
 * the file and leaves the search to find_header, which tries the indexed offset first and then the
 * position learned from the file as it is now. The reader's position is shared state: print_topic
 * reads on from it, so it must still stand just after the header.
 */
#include "topic_display.h"

#include <algorithm>
#include <cstdio>

#include "diagnostics.h"
#include "topic_name.h"

namespace {

void write_out(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) fatal_errno();
}

}  // namespace

bool read_piece(help_reader& reader, const char* path, piece& out) {
  switch (reader.next(out)) {
    case help_reader::result::piece: return true;
    case help_reader::result::end_of_file: return false;
    case help_reader::result::error: break;
  }
  fatal_file(path);
}

bool header_at(help_reader& reader, const char* path, std::string_view name, std::int64_t offset,
               piece& header) {
  if (!reader.seek(offset)) fatal_file(path);
  // The end of the file counts as a mismatch, not an error, so an offset beyond a shortened file
  // still leads to the fallback in find_header.
  if (!read_piece(reader, path, header) || !is_topic_header(header.text) ||
      topic_name(header.text) != name)
    return false;
  // Text that looks like the right header may lie inside a longer piece, as when the offset lands
  // on a colon in mid-line.
  switch (reader.piece_boundary(offset)) {
    case help_reader::boundary::piece_begins: return true;
    case help_reader::boundary::inside_piece: return false;
    case help_reader::boundary::error: break;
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

std::optional<piece> find_header(help_reader& reader, const char* path, std::string_view name,
                                 std::int64_t offset, changed_files& changed) {
  piece header;
  // A file already known to have changed skips the stored offset, and with it the warning.
  if (!changed.contains(path)) {
    if (header_at(reader, path, name, offset, header)) return header;
    warn("%s has changed since it was indexed", path);
    changed.learn(path, reader);
  }
  std::optional<std::int64_t> now = changed.position(path, name);
  // Only a file that changes again while it is read can fail this check.
  if (!now || !header_at(reader, path, name, *now, header)) return std::nullopt;
  return header;
}

std::optional<piece> open_topic(help_reader& reader, const char* path, std::string_view name,
                                std::int64_t offset, changed_files& changed) {
  open_help_text(reader, path);
  return find_header(reader, path, name, offset, changed);
}

bool is_separator(std::string_view piece) {
  return !piece.empty() && (piece.front() == '\n' || piece.front() == '#');
}

topic_rules::step topic_rules::next(std::string_view piece) {
  if (!is_separator(piece)) return step::show;
  // The second separator ends the topic, whichever kind it is, and is not shown: "a", "#", "b",
  // "#" give show, skip, show, end. The count carries over between calls, so each topic needs a
  // fresh topic_rules.
  if (++separators_ == 2) return step::end;
  return piece.front() == '#' ? step::skip : step::show;  // only an empty line is shown
}

std::string_view shown_piece(std::string_view piece) { return until_nul(piece); }

std::string_view shown_header(std::string_view header_piece) {
  std::string_view header = until_nul(header_piece);
  // substr throws when the start lies beyond the end, hence the min: ":" gives an empty text, ":
  // tar" gives "tar".
  return header.substr(std::min<std::size_t>(2, header.size()));
}

void print_topic(help_reader& reader, const char* path, const piece& header) {
  for_each_shown(reader, path, header, write_out);
}
