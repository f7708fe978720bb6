// Finding a word in the raw bytes of a help file, at the speed of reading
// them, so that only the topics it may stand in are read by the display
// rules.
//
// A topic shows pieces of its lines as the file stores them, with CR LF as
// LF and each piece up to a NUL. So a word without CR or LF that a topic
// shows stands in its raw bytes, unless the display rules joined two
// pieces: a NUL cut one short, or a piece that begins with '#' was left out
// between two others. Either way the raw bytes hold the beginning of the
// word right before that NUL or '#', which the finder reports too.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// The first position at or after start where text holds word (given in
// small letters) when ASCII case is ignored; npos when there is none.
std::size_t find_ignoring_case(std::string_view text, std::string_view word, std::size_t start);

class word_finder {
 public:
  // word: in small letters, not empty, without CR or LF.
  explicit word_finder(std::string_view word);

  std::string_view word() const { return word_; }

  // The first place at or after start where text holds the word, ASCII
  // case ignored, or where a part of it that the display rules may join
  // to what follows ends (the place of its last byte); npos when there is
  // none. A match is only reported whole: text must hold its last byte.
  std::size_t next(std::string_view text, std::size_t start) const;

 private:
  bool joined_part_ends_at(std::string_view text, std::size_t end) const;

  std::string word_;
  std::array<bool, 256> in_head_{};  // the bytes of all but the last of the word, either case
};
