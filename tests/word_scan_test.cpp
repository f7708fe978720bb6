// Finding words in the raw bytes of help files, and the topics they lie in.
#include "word_scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "file_scan.h"
#include "run_program.h"
#include "topic_text.h"

namespace {

using namespace std::string_literals;

// Stands for "not found" in the expected columns, the value both the plain search and the word
// finder return when nothing fits.
constexpr std::size_t none = std::string_view::npos;

// Case folds for ASCII letters alone, and the result is an offset from the beginning of the text,
// not from start. A start equal to the text's length is allowed and finds nothing.
TEST(FindIgnoringCase, FindsTheFirstMatchAtOrAfterStart) {
  // The first needle covers bytes 40 to 45 and the second begins at 40 + 6 + 40 = 86. Starting at
  // 41 therefore skips the first by one byte, and the second must be found in the final six bytes
  // of the 92.
  const std::string long_text = std::string(40, '.') + "NeedLE" + std::string(40, '.') + "needle";
  const struct {
    std::string text, word;
    std::size_t start, found;
  } cases[] = {
      {"Hello World", "world", 0, 6},
      {"HELLO", "hello", 0, 0},
      {"abc", "abcd", 0, none},             // longer than the text
      {"aaaa", "aa", 1, 1},                 // overlapping places
      {"axyb ab", "ab", 0, 5},              // first and last byte fit, not the rest
      {"a-zb a_zb", "a_zb", 0, 5},          // the middle decides
      {long_text, "needle", 0, 40},         // among the sixteen-byte steps
      {long_text, "needle", 41, 86},        // in the bytes after the last whole step
      {"@[`{", "`{", 0, 2},                 // '@' and '`' differ by case bits, not letters
      {"\xC9t\xC9", "\xE9t\xE9", 0, none},  // only ASCII folds
      {"x", "x", 1, none},
  };
  for (const auto& c : cases)
    EXPECT_EQ(find_ignoring_case(c.text, c.word, c.start), c.found) << c.text << " / " << c.word;
}

}  // namespace

namespace {

// For a whole word the finder returns its first byte, but for a part that may join it returns the
// part's last byte, just before the '#' or NUL. In the "foo#yyy" row, 'f' is at 40 and '#' at 43,
// so the answer is 42. Such a result is only a candidate: the rest of the word need not follow.
TEST(WordFinder, FindsTheWordAndThePartsThatMayJoin) {
  const std::string pad(40, '.');
  const struct {
    const char* what;
    std::string text, word;
    std::size_t start, found;
  } cases[] = {
      {"the word, either case", "a FooBar b", "foobar", 0, 2},
      {"among the sixteen-byte steps", pad + "foobar", "foobar", 0, 40},
      {"a part before a '#'", pad + "foo#yyy\nbar", "foobar", 0, 42},
      {"a part before a NUL", pad + "fo\0xy"s + "obar", "foobar", 0, 41},
      {"a part in the last bytes", "xfoob#", "foobar", 0, 4},
      {"a '#' after no part of it", pad + "x#foobar", "foobar", 0, 42},
      {"the whole word before a '#' is the word", "foobar#", "foobar", 0, 0},
      {"a word of one byte never joins", "a#", "b", 0, none},
      {"nothing before start counts", "fo#obar", "foobar", 3, none},
      {"a match needs its last byte", "xxfooba", "foobar", 0, none},
  };
  for (const auto& c : cases)
    EXPECT_EQ(word_finder(c.word).next(c.text, c.start), c.found) << c.what;
}

// A whole file in a window, with the readable bytes after it that cutting
// pieces may look at.
class whole_file {
 public:
  // The slack is added as NUL bytes after the text, so looking past the last text byte stays
  // inside the string.
  explicit whole_file(const std::string& text) : bytes_(text + std::string(piece_slack, '\0')) {}
  // The view leaves the slack out and points into bytes_, so a window must not outlive its
  // whole_file. A temporary is enough for a call that finishes within the same expression. A
  // non-zero base says the first byte is not the start of the file, which turns "no topic" into
  // "need earlier".
  raw_window window(std::int64_t base = 0) const {
    return {std::string_view(bytes_).substr(0, bytes_.size() - piece_slack), base, true};
  }

 private:
  std::string bytes_;
};

// A ':' opens a topic only at the start of a piece, and a long line is cut into pieces of 127
// bytes. With 127 x's after the 4-byte header, the ':' at 131 starts a new piece and is a header.
// With 126 x's it is the 127th byte of its piece, so it is text and the header stays 0. CR LF
// counts as one byte here: 126 x's and CR LF fill a piece of 128 raw bytes.
TEST(FindTopicStart, FindsTheHeaderPieceBeforeAByte) {
  const std::string x127(127, 'x'), x126(126, 'x');
  const struct {
    const char* what;
    std::string text;
    std::size_t at;
    topic_start::kind found;
    std::size_t header;
  } cases[] = {
      {"in the header itself", "pre\n: a\ntext\n", 6, topic_start::kind::header, 4},
      {"lines below it", ": a\none\ntwo\n", 9, topic_start::kind::header, 0},
      {"the nearest of two", ": a\n: b\nx\n", 8, topic_start::kind::header, 4},
      {"before any topic", "pre\ntext\n: a\n", 5, topic_start::kind::no_topic, 0},
      {"a colon inside a line is text", ": a\nx :b\ny\n", 9, topic_start::kind::header, 0},
      {"a header after a 127-byte cut", ": a\n" + x127 + ":b more\n", 4 + 127 + 4,
       topic_start::kind::header, 4 + 127},
      {"a colon after 126 bytes and CR LF is a line start", ": a\n" + x126 + "\r\n:b\n", 4 + 129,
       topic_start::kind::header, 4 + 128},
      {"a colon at byte 127 of a CR LF line is text", ": a\n" + x126 + ":\r\nz\n", 4 + 130,
       topic_start::kind::header, 0},
  };
  for (const auto& c : cases) {
    topic_start got = find_topic_start(whole_file(c.text).window(), c.at);
    EXPECT_EQ(got.found, c.found) << c.what;
    // The header offset is compared only when a header was found; the 0 in the "no_topic" row is
    // just a filler.
    if (c.found == topic_start::kind::header) {
      EXPECT_EQ(got.header, c.header) << c.what;
    }
  }
  // A window that begins inside a file asks for what lies before it.
  EXPECT_EQ(find_topic_start(whole_file("x\ny\n").window(100), 2).found,
            topic_start::kind::need_earlier);
}

TEST(ReadOwnText, ShowsWhatTheDisplayRulesShowUpToTheNextHeader) {
  // 124 x's and "foo" make exactly 127 bytes, so the cut falls before '#'. "#yyy" becomes a piece
  // of its own and is left out, and since the cut added no line end, "bar" follows "foo" directly.
  const std::string x124(124, 'x');
  const struct {
    const char* what;
    std::string text, shown;
  } cases[] = {
      {"header from its third byte, up to the next header", ": a\none\n: b\ntwo\n", "a\none\n"},
      {"the first separator shown if empty, the second ends it", ": a\none\n\ntwo\n#\nthree\n",
       "a\none\n\ntwo\n"},
      {"a first '#' separator left out", ": a\none\n#\ntwo\n\nthree\n", "a\none\ntwo\n"},
      {"CR LF as LF", ": a\r\none\r\n", "a\none\n"},
      {"a piece up to its NUL", ": a\nfo\0x\nbar\n"s, "a\nfobar\n"},
      {"pieces joined across a left-out '#' piece", ": a\n" + x124 + "foo#yyy\nbar here\n",
       "a\n" + x124 + "foobar here\n"},
  };
  for (const auto& c : cases) {
    std::string shown;
    own_text own;
    // Named rather than temporary, so the bytes behind the window last until the checks on own are
    // done.
    whole_file file(c.text);
    ASSERT_TRUE(read_own_text(file.window(), 0, shown, own)) << c.what;
    EXPECT_EQ(shown, c.shown) << c.what;
    EXPECT_EQ(own.name, "a") << c.what;
  }
}

// The longest results here are 72 bytes with their dots, as in 3 + 23 + 8 + 35 + 3. The UTF-8 row
// has 74 bytes, so it must be cut; 69 bytes would fit before the dots, but the 69th is the first
// half of a character, so the text stops at 68.
TEST(Summarize, CutsTheFirstLineThatHoldsAWordAroundTheMatch) {
  const std::string long_line = std::string(100, 'a') + " needle " + std::string(100, 'b');
  const struct {
    const char* what;
    std::string shown;
    std::vector<std::string> words;
    std::string text;
  } cases[] = {
      {"the first line that holds a word",
       "n\nfirst\nsecond needle\n",
       {"NEEDLE"},
       "second needle"},
      {"not the header line", "needle\nfirst\n", {"needle"}, "first"},
      {"else the first line with text", "n\n  \nfirst\n", {"n"}, "first"},
      {"none without text", "n\n", {"n"}, ""},
      {"a long line around its match",
       "n\n" + long_line + "\n",
       {"needle"},
       "..." + std::string(23, 'a') + " needle " + std::string(35, 'b') + "..."},
      {"a long line cut at its end only",
       "n\nneedle " + std::string(100, 'b'),
       {"needle"},
       "needle " + std::string(62, 'b') + "..."},
      {"a long line cut at its start only",
       "n\n" + std::string(100, 'a') + " needle",
       {"needle"},
       "..." + std::string(62, 'a') + " needle"},
      {"never inside a UTF-8 character",
       "n\n" + std::string(68, 'a') + "\xC3\xA9\xC3\xA9zz",
       {"aaa"},
       std::string(68, 'a') + "..."},
  };
  for (const auto& c : cases) {
    summary_line got = summarize(c.shown, search_words(c.words));
    EXPECT_EQ(got.text, c.text) << c.what;
    EXPECT_LE(got.text.size(), summary_bytes) << c.what;
  }
  summary_line marked = summarize("n\nA Needle, a needle\n", search_words({"needle"}));
  // Marks are pairs of offset and length within the summary text, not within the shown topic,
  // where the two-byte header line would move them to 4 and 14.
  EXPECT_EQ(marked.marks, (std::vector<std::pair<std::size_t, std::size_t>>{{2, 6}, {12, 6}}));
}

}  // namespace

namespace {

// A file searched in two chunks finds what one chunk finds, wherever the
// boundary falls, a topic that both share given by both.
TEST(ScanChunk, FindsWhatStraddlesAChunkBoundary) {
  scratch_dir dir;
  const std::string text = ": a\nhay\n: b\nsome needle here\n: c\nneedle\n";
  auto path = dir.write("h", text);
  help_reader reader;
  ASSERT_TRUE(reader.open(path.c_str()));
  search_words words({"NEEDLE"});
  // One scanner for every chunk, as a thread of the search has: what one
  // chunk gave is no part of the next.
  scanned_chunks scanned;
  chunk_scanner scanner(words, scanned);
  // Topics of all scans gather in one list, and each result names its own range there. The offsets
  // are copied out, so a later scan that adds to the list cannot disturb them.
  auto headers = [&](const chunk_found& found) {
    std::vector<std::uint32_t> out;
    for (const scanned_topic& topic :
         scanned.topics.all().subspan(found.first_topic, found.topic_count))
      out.push_back(topic.header);
    return out;
  };
  const auto max = std::numeric_limits<std::int64_t>::max();
  // The scan of the whole file is the yardstick for the split ones. It is pinned first, so that
  // two equally wrong answers cannot agree: topic b begins at byte 8 and topic c at 29, while
  // topic a has no needle.
  const std::vector<std::uint32_t> all = headers(scanner.scan(reader, 0, max));
  ASSERT_EQ(all, (std::vector<std::uint32_t>{8, 29}));
  // Boundaries run from 1 to the last byte, so neither chunk is empty.
  for (std::int64_t boundary = 1; boundary < static_cast<std::int64_t>(text.size()); ++boundary) {
    // Merging relies on headers coming in ascending order. If the first chunk gives 8 and the
    // second 8 and 29, the repeated 8 is not greater than the last one kept and is dropped,
    // leaving 8 and 29.
    std::vector<std::uint32_t> joined = headers(scanner.scan(reader, 0, boundary));
    for (std::uint32_t header : headers(scanner.scan(reader, boundary, max)))
      if (joined.empty() || header > joined.back()) joined.push_back(header);
    EXPECT_EQ(joined, all) << boundary;
  }
}

}  // namespace
