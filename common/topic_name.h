// The name rule of topic header pieces.
//
// A piece that begins with a colon opens a topic. Its name follows the colon
// after any spaces, tabs and newlines and runs up to the next of them or the
// end of the piece; no other character, control or 0x80-0xFF, delimits it.
// A NUL ends the piece, as it ends the C string that holds it.
#pragma once

#include <string_view>

#include "help_reader.h"

bool is_topic_header(std::string_view piece);

// The name of a topic header piece; empty when nothing follows the colon.
std::string_view topic_name(std::string_view header_piece);

// Reads on to the next topic header piece that has a name and gives both;
// otherwise the end of the file or an error (errno set), as the reader
// reports them.
help_reader::result next_topic(help_reader& reader, piece& header, std::string_view& name);
