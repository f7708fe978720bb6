/*
 * Runs help_reader over files written to a scratch folder and checks where it cuts text into
 * pieces, which offsets it gives them, and how it seeks, reads raw bytes and reports errors.
 * Hand-written tables fix the expected cuts, and both the reader and the plain model_pieces are
 * held to them. The tests on random text then take model_pieces as their standard. A reader is
 * first opened on a path, then read or sent to an offset, and read_all collects what it yields
 * from there to the end.
 */
#include "help_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "case_name.h"
#include "help_text_model.h"
#include "run_program.h"

namespace {

using namespace std::string_literals;

using expected_piece = model_piece;

// Reads on from wherever the reader stands, so a caller may seek first. A read error ends the loop
// just as the end of the file does; the check after the loop tells the two apart.
std::vector<expected_piece> read_all(help_reader& reader) {
  std::vector<expected_piece> pieces;
  piece next;
  help_reader::result result;
  while ((result = reader.next(next)) == help_reader::result::piece)
    pieces.push_back({std::string(next.text), next.offset});
  EXPECT_EQ(result, help_reader::result::end_of_file);
  return pieces;
}

std::vector<expected_piece> pieces_of(const std::string& bytes) {
  scratch_dir dir;
  auto path = dir.write("help", bytes);
  help_reader reader;
  EXPECT_TRUE(reader.open(path.c_str()));
  return read_all(reader);
}

// Offsets count bytes as stored in the file, so a CR that is folded away still moves the next
// piece on by one.
struct reader_case {
  const char* what;
  std::string bytes;
  std::vector<expected_piece> pieces;
};

// A piece holds at most 127 characters, so these lie on either side of the limit. They must stay
// above the tables that use them, since objects of one source file are initialised in the order of
// their definition.
const std::string x126(126, 'x'), x127(127, 'x');

// The limit counts characters after folding. 126 characters and CR LF make one piece of 127 that
// covers 128 bytes, so the z after it is at 128. After 127 characters the piece is already full,
// and the CR LF becomes a piece of its own at 127.
const reader_case reader_cases[] = {
    {"empty file", "", {}},
    {"LF ends a piece", "a\nb\n", {{"a\n", 0}, {"b\n", 2}}},
    {"last line without newline", "a\nb", {{"a\n", 0}, {"b", 2}}},
    {"CR LF is one LF, the CR still counted", "a\r\nb\r\n", {{"a\n", 0}, {"b\n", 3}}},
    {"a line of CR LF alone", "\r\n\r\n", {{"\n", 0}, {"\n", 2}}},
    {"lone CR is ordinary", "a\rb\n", {{"a\rb\n", 0}}},
    {"CR at the end of the file", "ab\r", {{"ab\r", 0}}},
    {"CR CR LF keeps the first CR", "a\r\r\n", {{"a\r\n", 0}}},
    {"final 0x1A dropped", "a\n\x1A", {{"a\n", 0}}},
    {"final 0x1A after text", "ab\x1A", {{"ab", 0}}},
    {"0x1A alone", "\x1A", {}},
    {"0x1A elsewhere is text", "a\x1A\n\x1A\x1A", {{"a\x1A\n", 0}, {"\x1A", 3}}},
    {"NUL is text", "a\0b\nc"s, {{"a\0b\n"s, 0}, {"c", 4}}},
    {"126 characters and LF", x126 + "\n", {{x126 + "\n", 0}}},
    {"127 characters and LF", x127 + "\n", {{x127, 0}, {"\n", 127}}},
    {"128 characters and LF", x127 + "y\n", {{x127, 0}, {"y\n", 127}}},
    {"126 characters and CR LF", x126 + "\r\nz", {{x126 + "\n", 0}, {"z", 128}}},
    {"127 characters and CR LF", x127 + "\r\n", {{x127, 0}, {"\n", 127}}},
    {"126 characters, CR, other", x126 + "\rz\n", {{x126 + "\r", 0}, {"z\n", 127}}},
    {"127 characters and final 0x1A", x127 + "\x1A", {{x127, 0}}},
    {"long line in pieces",
     std::string(300, 'q'),
     {{std::string(127, 'q'), 0}, {std::string(127, 'q'), 127}, {std::string(46, 'q'), 254}}},
};

class ReaderCase : public testing::TestWithParam<reader_case> {};

// Checking the model against the same table is what lets the random tests rely on it.
TEST_P(ReaderCase, CutsPieces) {
  const reader_case& c = GetParam();
  EXPECT_EQ(pieces_of(c.bytes), c.pieces) << c.what;
  EXPECT_EQ(model_pieces(c.bytes), c.pieces) << c.what << " (reference)";
}

INSTANTIATE_TEST_SUITE_P(Bytes, ReaderCase, testing::ValuesIn(reader_cases), case_name());

// Random text of lines of every length and every line end, several buffer
// loads long, so that pieces straddle every kind of refill.
std::string random_help_text(unsigned seed, std::size_t size) {
  // The sequence of mt19937 is fixed by its seed, so a seed named in a failure message brings back
  // the same text.
  std::mt19937 random(seed);
  // LF stands here twice and is drawn two times in ten, CR once; a CR LF can thus also arise by
  // chance inside a drawn run.
  const std::string alphabet = "ab:# \t\r\n\n\x1A";
  std::string bytes;
  // The size is a lower bound, as the last round may run past it.
  while (bytes.size() < size) {
    std::size_t length = random() % 300;
    for (std::size_t i = 0; i < length; ++i) bytes += alphabet[random() % alphabet.size()];
    bytes += random() % 2 ? "\r\n" : "\n";
  }
  // Odd seeds end in a 0x1A that must be dropped, even ones in a plain line end, so a range of
  // seeds covers both.
  if (seed % 2) bytes += '\x1A';
  return bytes;
}

TEST(Reader, LargeRandomTextMatchesTheRules) {
  for (unsigned seed = 1; seed <= 6; ++seed) {
    std::string bytes = random_help_text(seed, 300000);
    ASSERT_EQ(pieces_of(bytes), model_pieces(bytes)) << "seed " << seed;
  }
}

TEST(Reader, SeekingToAPieceReadsOnAsBefore) {
  std::string bytes = random_help_text(7, 200000);
  scratch_dir dir;
  auto path = dir.write("help", bytes);
  std::vector<expected_piece> all = model_pieces(bytes);
  // The first piece, one a third of the way in and the last. Each gets a new reader, so nothing
  // read earlier can help or hinder the seek.
  for (std::size_t i : {std::size_t{0}, all.size() / 3, all.size() - 1}) {
    help_reader reader;
    ASSERT_TRUE(reader.open(path.c_str()));
    ASSERT_TRUE(reader.seek(all[i].offset));
    EXPECT_EQ(read_all(reader), std::vector(all.begin() + static_cast<long>(i), all.end()));
  }
}

// One reader, sent back and forth over pieces it has read (whose CR LF it
// folded in its buffer) and on to another file: every piece as stored.
TEST(Reader, SeekingAnywhereWithOneReaderReadsThePieceThere) {
  std::string bytes = random_help_text(8, 200000);
  scratch_dir dir;
  auto path = dir.write("help", bytes);
  std::vector<expected_piece> all = model_pieces(bytes);
  help_reader reader;
  ASSERT_TRUE(reader.open(path.c_str()));
  std::mt19937 random(8);
  std::size_t at = 0;
  // One jump in four goes to any piece; the others move 0 to 7 pieces on, held at the last index.
  // A hop of 0 returns to the piece just read.
  for (int jump = 0; jump < 2000; ++jump) {
    // Mostly short hops forward, within what the reader holds; some back.
    at = random() % 4 == 0 ? random() % all.size() : std::min(all.size() - 1, at + random() % 8);
    ASSERT_TRUE(reader.seek(all[at].offset));
    piece next;
    ASSERT_EQ(reader.next(next), help_reader::result::piece);
    ASSERT_EQ((expected_piece{std::string(next.text), next.offset}), all[at]) << "jump " << jump;
  }
  // Offset 0 exists in both files, so bytes kept from the first one would show up here in place of
  // the new text.
  auto other = dir.write("other", "other\n");
  ASSERT_TRUE(reader.open(other.c_str()));
  ASSERT_TRUE(reader.seek(0));
  EXPECT_EQ(read_all(reader), (std::vector<expected_piece>{{"other\n", 0}}));
}

TEST(Reader, ReadsRawBytesBesideThePieces) {
  scratch_dir dir;
  auto path = dir.write("help", "a\r\nb\r\n");
  help_reader reader;
  ASSERT_TRUE(reader.open(path.c_str()));
  EXPECT_EQ(read_all(reader), (std::vector<expected_piece>{{"a\n", 0}, {"b\n", 3}}));
  char raw[8];
  // The file has 6 bytes, so from offset 1 only 5 are left although 8 are asked for. Both CRs must
  // be there, even though the pieces were read before with their line ends folded.
  ASSERT_EQ(reader.read_raw(1, raw, sizeof raw), 5);
  EXPECT_EQ(std::string(raw, 5), "\r\nb\r\n");
  EXPECT_EQ(reader.read_raw(6, raw, sizeof raw), 0);
}

TEST(Reader, SeekBeyondTheEndFindsTheEnd) {
  scratch_dir dir;
  auto path = dir.write("help", "a\n");
  help_reader reader;
  ASSERT_TRUE(reader.open(path.c_str()));
  // A seek past the end succeeds and the next read reports the end of the file; only the negative
  // offset is refused.
  ASSERT_TRUE(reader.seek(1000));
  EXPECT_TRUE(read_all(reader).empty());
  EXPECT_FALSE(reader.seek(-1));
}

TEST(Reader, ReportsWhatCannotBeRead) {
  scratch_dir dir;
  help_reader missing;
  EXPECT_FALSE(missing.open((dir.path() / "missing").c_str()));
  EXPECT_EQ(errno, ENOENT);

  // A directory can be opened for reading, and the failure comes with the first read. That makes
  // it a simple way to reach the error result.
  help_reader directory;
  ASSERT_TRUE(directory.open(dir.path().c_str()));
  piece next;
  EXPECT_EQ(directory.next(next), help_reader::result::error);
  EXPECT_EQ(errno, EISDIR);
}

// Whether a piece begins at an offset, as reading from the start cuts them.
struct boundary_case {
  const char* what;
  std::string bytes;
  // Signed, so that a negative offset can be a case too.
  std::int64_t offset;
  bool begins;
};

// x254 is two full pieces. In long_line the last cut falls at 127 * 1574 = 199898, which leaves
// 102 characters for the piece that also takes the text after it.
const std::string x254(254, 'x'), long_line(200000, 'y');

// Cuts are counted from the start of each line, not of the file. With "a\n" before 127 characters,
// pieces begin at 0, 2 and 129, so 127 lies inside one. Where there is no text at all, as at the
// end, beyond it or before the start, the expected answer is inside_piece as well.
const boundary_case boundary_cases[] = {
    {"the start of the file", "ab\n", 0, true},
    {"after an LF", "ab\ncd", 3, true},
    {"after a CR LF", "ab\r\ncd", 4, true},
    {"inside a line", "ab\ncd", 4, false},
    {"a joined line", ":A\n#\nx:B\n", 6, false},
    {"after a lone CR", "ab\rcd", 3, false},
    {"the second piece of a long line", x127 + ":b\n", 127, true},
    {"the third piece of a long line", x254 + ":b\n", 254, true},
    {"inside the second piece", x127 + "x:b\n", 128, false},
    {"a long line after others", "a\nbc\n" + x127 + ":b\n", 5 + 127, true},
    {"a long line counted from its own start", "a\n" + x127 + ":b\n", 127, false},
    {"the LF after 127 characters", x127 + "\n", 127, true},
    {"the LF of a CR LF that the piece before took", x126 + "\r\nz", 127, false},
    {"the CR LF after 127 characters", x127 + "\r\n", 127, true},
    {"the LF of that CR LF", x127 + "\r\n", 128, false},
    {"a line longer than a read block", long_line + ":b\n", 127 * 1574, true},
    {"beside a cut of a line longer than a read block", long_line + ":b\n", 127 * 1574 + 1, false},
    {"the end of the file", "ab\n", 3, false},
    {"beyond the end", "ab\n", 10, false},
    {"a final 0x1A", "ab\n\x1A", 3, false},
    {"a 0x1A that is not the last byte", "ab\n\x1A\n", 3, true},
    {"a negative offset", "ab\n", -1, false},
    {"an empty file", "", 0, false},
    {"a file of a final 0x1A alone", "\x1A", 0, false},
};

class BoundaryCase : public testing::TestWithParam<boundary_case> {};

TEST_P(BoundaryCase, SaysWhetherAPieceBeginsThere) {
  const boundary_case& c = GetParam();
  scratch_dir dir;
  auto path = dir.write("help", c.bytes);
  help_reader reader;
  ASSERT_TRUE(reader.open(path.c_str()));
  // Asked of a reader that has only been opened, so the answer cannot come from pieces read
  // before.
  EXPECT_EQ(reader.piece_boundary(c.offset),
            c.begins ? help_reader::boundary::piece_begins : help_reader::boundary::inside_piece)
      << c.what;
  std::vector<expected_piece> pieces = model_pieces(c.bytes);
  // The model has no boundary query; an offset begins a piece when one of its pieces carries that
  // offset.
  bool in_model = std::any_of(pieces.begin(), pieces.end(),
                              [&](const expected_piece& p) { return p.offset == c.offset; });
  EXPECT_EQ(in_model, c.begins) << c.what << " (reference)";
}

INSTANTIATE_TEST_SUITE_P(Offsets, BoundaryCase, testing::ValuesIn(boundary_cases), case_name());

// Every offset of random text with lines of every length and line end.
TEST(Reader, APieceBeginsWhereReadingFromTheStartCutsOne) {
  for (unsigned seed = 11; seed <= 13; ++seed) {
    std::string bytes = random_help_text(seed, 20000);
    scratch_dir dir;
    auto path = dir.write("help", bytes);
    // One entry more than there are bytes, because the loops also ask about the offset just past
    // the end, which stays false.
    std::vector<bool> begins(bytes.size() + 1);
    for (const expected_piece& p : model_pieces(bytes)) begins[p.offset] = true;
    help_reader reader;
    ASSERT_TRUE(reader.open(path.c_str()));
    for (std::size_t offset = 0; offset <= bytes.size(); ++offset)
      ASSERT_EQ(reader.piece_boundary(static_cast<std::int64_t>(offset)) ==
                    help_reader::boundary::piece_begins,
                begins[offset])
          << "seed " << seed << ", offset " << offset;
    // With the bytes around in the reader's buffer: after a seek there, and
    // behind each piece read, whose CR LF the reader folded.
    for (std::size_t offset = 0; offset <= bytes.size(); offset += 7) {
      ASSERT_TRUE(reader.seek(static_cast<std::int64_t>(offset)));
      ASSERT_EQ(reader.piece_boundary(static_cast<std::int64_t>(offset)) ==
                    help_reader::boundary::piece_begins,
                begins[offset])
          << "seed " << seed << ", after a seek to " << offset;
    }
    // The seeks above left the reader near the end of the file.
    ASSERT_TRUE(reader.seek(0));
    piece next;
    while (reader.next(next) == help_reader::result::piece) {
      // Two bytes back reach the CR and LF of the line before. The outer loop goes on reading
      // after these queries, so it depends on piece_boundary leaving the reading position alone.
      for (std::int64_t offset = next.offset - 2; offset <= next.offset + 2; ++offset) {
        // Around the first and last pieces the window leaves the file, where begins has no entry.
        if (offset < 0 || offset > static_cast<std::int64_t>(bytes.size())) continue;
        ASSERT_EQ(reader.piece_boundary(offset) == help_reader::boundary::piece_begins,
                  begins[static_cast<std::size_t>(offset)])
            << "seed " << seed << ", behind the piece at " << next.offset;
      }
    }
  }
}

TEST(Reader, ReportsAPieceBoundaryThatCannotBeRead) {
  scratch_dir dir;
  help_reader directory;
  ASSERT_TRUE(directory.open(dir.path().c_str()));
  // A failed read has a result of its own, so it cannot pass for inside_piece.
  EXPECT_EQ(directory.piece_boundary(5), help_reader::boundary::error);
  EXPECT_EQ(errno, EISDIR);
}

TEST(UntilNul, CutsAtTheFirstNul) {
  // The s suffix keeps the NUL and what follows in the string; a plain literal would end at the
  // NUL and leave nothing to cut.
  EXPECT_EQ(until_nul("ab\0c"s), "ab");
  EXPECT_EQ(until_nul("abc"), "abc");
  EXPECT_EQ(until_nul("\0"s), "");
}

}  // namespace
