// Showing a topic from its help text file, by the display rules.
//
// A topic's text is its header piece from the third character on, then the
// following pieces up to the second separator (a piece that begins with a
// newline or '#'), or the end of the file. The first separator is shown if
// it is an empty line and skipped if it begins with '#'. Further topic
// headers are text like any other. Every piece is written up to a NUL.
//
// A topic is looked for where the index says it begins, and taken from
// there once the piece there proves to be its header: a piece that reading
// the file from its start also cuts (help_reader::piece_boundary), that
// begins with a colon and carries the topic's name. Otherwise its help file
// has changed since it was indexed: that is said on standard error once per
// file, and the topic is taken from where the file defines it now, if it
// still does.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "changed_files.h"
#include "help_reader.h"

// Opens a help text file to read topics from; only a regular file will do.
// Failures are fatal.
void open_help_text(help_reader& reader, const char* path);

// Reads the next piece; false at the end of the file. A read error is fatal.
bool read_piece(help_reader& reader, const char* path, piece& out);

// Whether the file open in reader at path has the header piece of the
// topic name at offset: a piece begins there when the file is read from
// its start, and it is a header with that name. header then holds it, and
// the reader stands after it. The one check of a stored topic position.
bool header_at(help_reader& reader, const char* path, std::string_view name, std::int64_t offset,
               piece& header);

// The header piece of the topic name, which the index places at offset in
// the help file open in reader at path, as the file is now; the reader then
// stands after it. Nothing when the file no longer defines the name.
std::optional<piece> find_header(help_reader& reader, const char* path, std::string_view name,
                                 std::int64_t offset, changed_files& changed);

// Opens the help file at path and finds the header piece of the topic name
// there as find_header does: where glosspeek and gloss begin to show a
// topic.
std::optional<piece> open_topic(help_reader& reader, const char* path, std::string_view name,
                                std::int64_t offset, changed_files& changed);

// Whether a piece is a separator: it begins with a newline or '#'.
bool is_separator(std::string_view piece);

// The display rules, piece by piece after the header piece: which pieces a
// topic shows, and where it ends.
class topic_rules {
 public:
  enum class step { show, skip, end };
  step next(std::string_view piece);

 private:
  int separators_ = 0;
};

// What a topic shows of its header piece, and of any other piece it shows.
std::string_view shown_header(std::string_view header_piece);
std::string_view shown_piece(std::string_view piece);

// Hands show each text that the topic whose header piece was just read
// shows, in order: the display rules, for any place the text goes to.
template <typename Show>
void for_each_shown(help_reader& reader, const char* path, const piece& header, Show show) {
  show(shown_header(header.text));
  topic_rules rules;
  piece next;
  while (read_piece(reader, path, next)) {
    switch (rules.next(next.text)) {
      case topic_rules::step::show: show(shown_piece(next.text)); break;
      case topic_rules::step::skip: break;
      case topic_rules::step::end: return;
    }
  }
}

// Writes the topic whose header piece was just read to standard output.
void print_topic(help_reader& reader, const char* path, const piece& header);
