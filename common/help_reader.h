// Reads a help text file piece by piece, the way both programs see it.
//
// A piece is what a line read into a 128-byte buffer yields: the characters
// up to and including the next newline, at most 127 of them. Each CR LF
// pair is delivered as one LF (the CR is in no piece and not in its length),
// and a 0x1A that is the very last byte of the file is not delivered. A
// piece's offset is the raw byte offset in the stored file where it begins,
// every CR counted, so seeking there and reading on cuts the same pieces.
//
// Where pieces begin (piece_begins_in_line, help_reader::piece_boundary):
// no piece runs past an LF, so reading from the start of the file cuts each
// line on its own, from its first byte. A piece begins at the start of the
// file, after every LF, and, in a line of more than 127 characters, every
// 127 bytes from the line's first byte, but for an LF whose CR was taken by
// the piece before it (126 characters, CR, LF). Reading from any other
// offset cuts pieces that the file read from its start never yields: a
// reader that takes a stored offset proves it by this rule.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "file_descriptor.h"
#include "index_format.h"

struct piece {
  std::string_view text;  // valid until the next read
  std::int64_t offset = 0;
};

class help_reader {
 public:
  enum class result { piece, end_of_file, error };  // error leaves errno set

  help_reader();
  help_reader(const help_reader&) = delete;
  help_reader& operator=(const help_reader&) = delete;

  // Both return false with errno set on failure.
  bool open(const char* path);
  bool seek(std::int64_t offset);

  // Opens a file that is to be read from stored offsets, which only a
  // regular file can be. Neither blocks (a FIFO without a writer) nor hands
  // out a device that never ends (/dev/zero). A directory fails with EISDIR,
  // as reading it would.
  enum class open_result { opened, failed, not_a_file };  // failed leaves errno set
  open_result open_regular(const char* path);

  result next(piece& out);

  // Whether a piece begins at offset when the file is read from its start
  // (see piece_begins_in_line); none begins at or beyond the end of the
  // file, nor at a final 0x1A. Reads beside the pieces, back to the start of
  // the line when the byte before offset is no LF.
  enum class boundary { piece_begins, inside_piece, error };  // error leaves errno set
  boundary piece_boundary(std::int64_t offset);

  // The size of the open file in bytes; -1 with errno set on failure.
  std::int64_t size() const;

  // A number of the file this reader has open, new with every open of any
  // reader of the process: what was read of one file is never taken for
  // another's bytes, even where one reader object reads file after file.
  std::uint64_t opening() const { return opening_; }

  // Reads bytes as the file stores them, CR LF pairs and all, at offset,
  // beside the pieces and without moving them: the count read, 0 at the
  // end of the file, or -1 with errno set.
  ssize_t read_raw(std::int64_t offset, char* into, std::size_t bytes);

 private:
  bool fill();
  void forget_buffer(std::int64_t offset);

  file_descriptor fd_;
  std::unique_ptr<char[]> buffer_;
  std::size_t begin_ = 0;  // the unread bytes are buffer_[begin_, end_)
  std::size_t end_ = 0;
  std::int64_t buffer_offset_ = 0;  // file offset of buffer_[0]
  bool at_end_ = false;             // the last byte of the file is buffered
  std::size_t read_size_;           // bytes to ask for in the next read
  std::uint64_t opening_ = 0;       // 0: nothing opened yet
};

// The most raw bytes one piece can take is 128 (126 characters, CR, LF).
// One more byte shows whether a 0x1A among them is the last of the file.
inline constexpr std::size_t piece_lookahead = piece_size + 1;
inline constexpr std::size_t piece_slack = 16;

// The rule by which pieces are cut, for a reader of raw bytes. text begins
// a piece; available bytes follow, at least piece_lookahead of them unless
// the file ends after them (at_end), and piece_slack more may be read but
// do not count. The piece delivers length characters and takes up taken
// bytes; length is 0 at the end of the file. When crlf, the piece ends in
// a CR LF pair, delivered as an LF where the CR stands.
struct piece_cut {
  std::size_t length = 0;
  std::size_t taken = 0;
  bool crlf = false;
};
piece_cut cut_piece(const char* text, std::size_t available, bool at_end);

// Whether a piece begins column bytes after the first byte of a line (no LF
// among those bytes), where the file holds at and, before it, before.
constexpr bool piece_begins_in_line(std::int64_t column, char at, char before) {
  constexpr auto longest = static_cast<std::int64_t>(piece_size - 1);
  if (column % longest != 0) return false;
  return column == 0 || !(at == '\n' && before == '\r');
}

// A piece as a C string sees it: its text up to the first NUL.
std::string_view until_nul(std::string_view text);
