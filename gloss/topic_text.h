// A topic's own text read from the raw bytes of its help file, as gloss -k
// sees it: found from any byte in it, taken by the display rules, and
// matched against the words of a search.
//
// A topic's own text is what the display rules show of it up to before the
// next topic header piece: the header piece from its third character on,
// then the pieces that the rules show. The bytes are held in a window of
// the file; where a window holds too little to tell, the answer is that
// more is needed, before or after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Raw bytes of a help file as stored; piece_slack readable bytes follow.
struct raw_window {
  std::string_view text;
  std::int64_t base = 0;  // the file offset of text[0]
  bool at_end = false;    // the file ends where text does
};

// Where the header piece of the topic that holds the byte at text[at]
// begins: a piece that begins with ':' at or before it, none between.
struct topic_start {
  enum class kind { header, no_topic, need_earlier, need_later } found;
  std::size_t header = 0;  // in text, when found is header
};
topic_start find_topic_start(const raw_window& window, std::size_t at);

// The own text of the topic whose header piece begins at text[header],
// appended to shown; name is the header's name. next is where the text
// stops being read (the next header piece, or after the piece that ended
// the topic). False when the window ends before that and not the file.
// With runs, where each run of shown bytes stands in the window.
struct shown_run {
  std::size_t shown;  // where it begins in shown
  std::size_t raw;    // and in the window's text
  std::size_t length;
};
struct own_text {
  std::string_view name;  // into the window
  std::size_t next = 0;
};
bool read_own_text(const raw_window& window, std::size_t header, std::string& shown, own_text& out,
                   std::vector<shown_run>* runs = nullptr);

// Where shown[start, start + length) stands in the window's text when the
// runs show it as one stretch of raw bytes; npos when they do not (pieces
// joined in it, or a CR LF folded).
std::size_t raw_place(const std::vector<shown_run>& runs, std::size_t start, std::size_t length);

// The words of a search, in small letters, and what a text holds of them.
class search_words {
 public:
  explicit search_words(const std::vector<std::string>& words);

  const std::vector<std::string>& words() const { return words_; }

  // The longest run of a word without CR or LF, which any text that holds
  // every word holds in its raw bytes; empty when there is none.
  std::string_view scan_word() const { return scan_word_; }

  // Whether text holds every word, and at how many of its places a word
  // begins, ASCII case ignored. Safe to call from several threads.
  bool held_by(std::string_view text, std::uint32_t& places) const;

  // How many of the words the name holds, and whether it equals one.
  std::uint32_t held_by_name(std::string_view name) const;
  bool equals_name(std::string_view name) const;

  // The first place in text at or after start where a word begins, and
  // its length; npos when none does.
  std::pair<std::size_t, std::size_t> first_match(std::string_view text, std::size_t start) const;

 private:
  std::vector<std::string> words_;  // each once
  std::string scan_word_;
};

// The line that says why a topic matched: the first line of its shown text
// after the header line that holds a word, cut to summary_bytes around the
// first match at UTF-8 character boundaries, with "..." where cut; failing
// that, the first line after the header line that holds more than blanks,
// cut the same way at its start; empty when there is none.
inline constexpr std::size_t summary_bytes = 72;
struct summary_line {
  std::string text;                                        // with any "..."
  std::vector<std::pair<std::size_t, std::size_t>> marks;  // matches in text: start, length
};
// marked: with the places of the matches, which only colour needs.
summary_line summarize(std::string_view shown, const search_words& words, bool marked = true);

// The same in two steps, for a search that keeps where the line is rather
// than the line: what of shown it takes, and the line made of those bytes.
struct summary_place {
  std::size_t start = 0, length = 0;  // in shown; length 0 for none
  bool cut_before = false, cut_after = false;
};
summary_place place_summary(std::string_view shown, const search_words& words);
// The line made of bytes, with "..." where cut, written at out, which has
// room for summary_bytes: its length.
std::size_t write_summary(std::string_view bytes, bool cut_before, bool cut_after, char* out);
// Every place in a line where a word begins, as far as the line shows it:
// mark(start, length) for each, in order.
template <class Mark>
void for_each_match(std::string_view line, const search_words& words, Mark mark) {
  for (std::size_t at = 0;;) {
    auto [match, length] = words.first_match(line, at);
    if (match == std::string_view::npos) return;
    mark(match, length);
    at = match + length;
  }
}
