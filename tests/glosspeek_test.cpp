// glosspeek run as a user runs it: loading, lookup, display, messages.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "case_name.h"
#include "index_bytes.h"
#include "programs.h"
#include "run_program.h"

namespace {

using namespace std::string_literals;

// One topic at a known offset of one help file: what is shown of it.
struct display_case {
  const char* what;
  std::string help;
  std::string name;  // of the topic indexed at offset
  std::int32_t offset;
  std::string shown;
};

// As long as a piece of help text gets: the rest of a longer line is read as a second piece.
const std::string x127(127, 'x');

// The second separator ends the text, a separator being an empty line or a piece that begins with
// a number sign. The first is passed over, and shown only if it is the empty line: in the lines A,
// empty, B, "# c", D the text ends before D. After 127 x's the newline is a piece by itself and
// counts as an empty line. A header is shown from its third character, so ":printf" loses its p.
const display_case display_cases[] = {
    {"header from its third character", ": printf\nPrints.\n", "printf", 0, "printf\nPrints.\n"},
    {"no blank after the colon", ":printf\n", "printf", 0, "rintf\n"},
    {"a header of two characters shows nothing", ":x", "x", 0, ""},
    {"empty line shown, then up to the number sign", ": t\nA\n\nB\n# c\nD\n", "t", 0,
     "t\nA\n\nB\n"},
    {"number sign skipped, then up to the empty line", ": t\nA\n#x\nB\n\nC\n", "t", 0, "t\nA\nB\n"},
    {"two separators at once", ": t\n#\n#\nB\n", "t", 0, "t\n"},
    {"runs on through the next topic", ": a\nA\n: b\nB\n\nC\n#\n", "a", 0, "a\nA\n: b\nB\n\nC\n"},
    {"the end of the file ends it", ": a\nA", "a", 0, "a\nA"},
    {"a piece is written up to a NUL", ": a\nx\0y\n\nz\n"s, "a", 0, "a\nx\nz\n"},
    {"a NUL early in the header", ":a\0bc\nT\n"s, "a", 0, "T\n"},
    {"a 127-character line is followed by a separator", ": a\n" + x127 + "\nB\n\nC\n", "a", 0,
     "a\n" + x127 + "\nB\n"},
    {"a continuation piece can be a number-sign separator", ": a\n" + x127 + "#rest\nB\n\nC\n", "a",
     0, "a\n" + x127 + "B\n"},
    {"CR LF text shows as LF text", ": a\r\nA\r\n\r\nB\r\n#\r\nC\r\n", "a", 0, "a\nA\n\nB\n"},
    {"a final 0x1A is never shown", ": a\nA\x1A", "a", 0, "a\nA"},
    {"a topic further in", "junk\n: t\nT\n", "t", 5, "t\nT\n"},
    {"a topic further in, after CR LF", "junk\r\n: t\r\nT\r\n", "t", 6, "t\nT\n"},
    {"a continuation piece as the header", x127 + ":t\nT\n", "t", 127, "\nT\n"},
};

class DisplayCase : public testing::TestWithParam<display_case> {};

TEST_P(DisplayCase, ShowsTheTopicText) {
  const display_case& c = GetParam();
  scratch_dir dir;
  dir.write("help", c.help);
  // The index is built by hand so that an offset can also point into the middle of a line, as the
  // one at 127 does.
  dir.write("lib", index_bytes({"help"}, {{c.name, 0, c.offset}}));
  run_result result = peek(dir, "lib", {c.name});
  EXPECT_EQ(result.status, 0) << c.what;
  EXPECT_EQ(result.err, "") << c.what;
  EXPECT_EQ(result.out, c.shown) << c.what;
}

INSTANTIATE_TEST_SUITE_P(HelpTexts, DisplayCase, testing::ValuesIn(display_cases), case_name());

// Index and words in, exactly what comes out.
struct peek_case {
  const char* what;
  std::optional<std::string> index;  // written to "lib"; nothing: no such file
  std::vector<std::string> words;
  int status;
  std::string out;
  std::string err;
};

const std::string n32(32, 'n');
const std::string help_file =
    ": Printf\nUpper.\n\n#\n: printf\nLower.\n\n#\n: print\nShort.\n#\n\n: "
    "\xE9t\xE9\nAccent.\n#\n\n: " +
    n32 + "\nLong.\n";
const std::string lookup_index = index_bytes(
    {"help"}, {{"Printf", 0, 0}, {"print", 0, 38}, {"printf", 0, 19}, {"\xE9t\xE9", 0, 56}});

// Words are answered in the order given, not in index order, and an unknown word is no failure. A
// fault in a record ends the run at the word that needs it: x is answered before the bad file
// number of w is met. In the same way "print" is shown before the missing file of "seek" ends the
// run, and "c" gets no answer.
const peek_case peek_cases[] = {
    {"exact, case-sensitive matches",
     lookup_index,
     {"printf", "Printf", "prin", "printfs"},
     0,
     "printf\nLower.\n\nPrintf\nUpper.\n\nNo help for prin available.\nNo help for printfs "
     "available.\n",
     ""},
    {"the same word twice",
     lookup_index,
     {"print", "print"},
     0,
     "print\nShort.\nprint\nShort.\n",
     ""},
    {"an unsigned byte sorts last", lookup_index, {"\xE9t\xE9"}, 0, "\xE9t\xE9\nAccent.\n", ""},
    {"words that begin with a dash",
     lookup_index,
     {"-h", "--"},
     0,
     "No help for -h available.\nNo help for -- available.\n",
     ""},
    {"an index and no word",
     lookup_index,
     {},
     1,
     "",
     "glosspeek: usage: glosspeek file word [word...].\n"},
    {"no topics at all",
     header_bytes(1, 0) + "help" + std::string(252, '\0'),
     {"a", "b"},
     0,
     "No help for a available.\nNo help for b available.\n",
     ""},
    {"a missing index",
     std::nullopt,
     {"a"},
     1,
     "",
     "glosspeek: File lib: No such file or directory.\n"},
    {"an empty index", "", {"a"}, 1, "", "glosspeek: File lib: Unexpected end of file.\n"},
    {"a wrong magic",
     "help" + le32(1) + le32(0),
     {"a"},
     1,
     "",
     "glosspeek: lib is no help index file.\n"},
    {"a negative file count",
     header_bytes(-1, 0),
     {"a"},
     1,
     "",
     "glosspeek: Cannot allocate memory.\n"},
    {"a file number beyond the table",
     index_bytes({"help"}, {{"w", 1, 0}}),
     {"x", "w"},
     1,
     "No help for x available.\n",
     "glosspeek: lib is no help index file.\n"},
    {"a name field without its NUL is a 32-byte name",
     index_bytes({"help"}, {{n32 + "overflow", 0, 73}}),
     {n32, n32 + "n"},
     0,
     n32 + "\nLong.\nNo help for " + n32 + "n available.\n",
     ""},
    {"a negative offset",
     index_bytes({"help"}, {{"w", 0, -5}}),
     {"w"},
     1,
     "",
     "glosspeek: File help: Invalid argument.\n"},
    {"a missing help file ends the run, output so far kept",
     index_bytes({"help", "gone"}, {{"print", 0, 38}, {"seek", 1, 0}}),
     {"print", "seek", "c"},
     1,
     "print\nShort.\n",
     "glosspeek: File gone: No such file or directory.\n"},
    {"a help file that is a device",
     index_bytes({"/dev/zero"}, {{"w", 0, 0}}),
     {"w"},
     1,
     "",
     "glosspeek: /dev/zero is no help text file.\n"},
    {"a help file that is a directory",
     index_bytes({"."}, {{"w", 0, 0}}),
     {"w"},
     1,
     "",
     "glosspeek: File .: Is a directory.\n"},
};

class PeekCase : public testing::TestWithParam<peek_case> {};

TEST_P(PeekCase, AnswersExactly) {
  const peek_case& c = GetParam();
  scratch_dir dir;
  dir.write("help", help_file);
  if (c.index) dir.write("lib", *c.index);
  expect_run(peek(dir, "lib", c.words), c.status, c.out, c.err, c.what);
}

INSTANTIATE_TEST_SUITE_P(Indexes, PeekCase, testing::ValuesIn(peek_cases), case_name());

// An index that is not a regular file is read in full, with the same
// answers and messages.
TEST(Glosspeek, ReadsAnIndexFromAPipe) {
  scratch_dir dir;
  dir.write("help", help_file);
  // The second index stops at 300 bytes: the 12 bytes of magic and counts and the 256-byte file
  // slot are there, but only 32 bytes of the records.
  const std::pair<std::string, std::string> cases[] = {
      {lookup_index, ""},
      {lookup_index.substr(0, 300), "glosspeek: File /dev/stdin: Unexpected end of file.\n"},
  };
  for (const auto& [index, err] : cases) {
    dir.write("lib", index);
    // Going through cat makes /dev/stdin a pipe. The shell returns the status of the last command
    // of a pipeline, so the status checked below is that of glosspeek. The single quotes keep a
    // program path with blanks in one piece.
    std::string script = "cat lib | '" GLOSSPEEK_PATH "' /dev/stdin print";
    run_result result = run_program("/bin/sh", {"-c", script}, dir.path());
    EXPECT_EQ(result.err, err);
    EXPECT_EQ(result.status, err.empty() ? 0 : 1);
    EXPECT_EQ(result.out, err.empty() ? "print\nShort.\n" : "");
  }
}

TEST(Glosspeek, ResolvesHelpFilesFromTheCurrentDirectory) {
  scratch_dir dir;
  std::filesystem::create_directory(dir.path() / "sub");
  // Index and help file lie in different directories: a path taken relative to the index would
  // lead to sub/help, which does not exist.
  dir.write("sub/lib", index_bytes({"help"}, {{"print", 0, 38}}));
  dir.write("help", help_file);
  EXPECT_EQ(peek(dir, "sub/lib", {"print"}).out, "print\nShort.\n");
}

// A FIFO without a writer would block an open for ever.
TEST(Glosspeek, RefusesAHelpFileThatIsAFifo) {
  scratch_dir dir;
  ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
  dir.write("lib", index_bytes({"fifo"}, {{"w", 0, 0}}));
  run_result result = peek(dir, "lib", {"w"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "glosspeek: fifo is no help text file.\n");
}

TEST(Glosspeek, KeepsTheReasonAfterALongPath) {
  scratch_dir dir;
  // Too long to open on Linux, where a path may take 4096 bytes with its NUL. The message must
  // still hold the whole path and the reason behind it, so building it in a short fixed buffer
  // would fail here.
  const std::string path(4096, 'd');
  run_result result = peek(dir, path, {"w"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "glosspeek: File " + path + ": File name too long.\n");
}

// An edit of the same size that joins the empty line before ":B" to it
// leaves ":B" where the index places it, but in the middle of a line: the
// file no longer defines B, and B's old text is not shown.
TEST(Glosspeek, NoticesAHeaderJoinedToTheLineBeforeIt) {
  scratch_dir dir;
  dir.write("h.hlp", ":A\naaa\n#\n\n:B\nbbb\n#\n\n");
  // The index has to be made before the edit; it places B at byte 10.
  ASSERT_EQ(run_program(GLOSSBIND_PATH, {"-o", "h.idx", "h.hlp"}, dir.path()).status, 0);
  // Before ":B" there are now 3 bytes of header, 4 of aaa, 2 of the number sign line and the x, so
  // it is still at byte 10, and both texts are 20 bytes long.
  dir.write("h.hlp", ":A\naaa\n#\nx:B\nbbb\n#\n\n");
  run_result result = peek(dir, "h.idx", {"B", "A"});
  EXPECT_EQ(result.status, 0);
  // A runs on through the joined line, since its first number sign is skipped and the second ends
  // it. The empty line before aaa is the header ":A" shown from its third character.
  EXPECT_EQ(result.out, "No help for B available.\n\naaa\nx:B\nbbb\n");
  EXPECT_EQ(result.err, "glosspeek: h.hlp has changed since it was indexed.\n");
}

// A changed file larger than the chunks that threads read side by side:
// the same topics, notice and all, on one CPU as on every one, and as an
// index built anew gives them. Names defined twice, about a chunk apart,
// keep their first definition.
TEST(Glosspeek, ReadsALargeChangedFileTheSameOnOneCpuAndOnAll) {
  if (::access("/usr/bin/taskset", X_OK) != 0) GTEST_SKIP() << "needs taskset (util-linux)";
  scratch_dir dir;
  const int topics = 800000;  // about 27 MB
  const int apart = 250000;   // about 8 MB
  auto topic = [](int i, const char* text) {
    return ": name" + std::to_string(i) + "\n" + text + " " + std::to_string(i) + ".\n#\n\n";
  };
  std::string help;
  for (int i = 0; i < topics; ++i) {
    help += topic(i, "Text");
    // Goes on at i = 99999, 299999, 499999 and 699999. At 299999 it adds a second text for
    // name50009 behind the first, and one for name550009 ahead of its own, which makes the Early
    // text the one to keep.
    if (i % 200000 != 99999) continue;
    if (i >= apart) help += topic(i - apart + 10, "Again");
    if (i + apart < topics) help += topic(i + apart + 10, "Early");
  }
  dir.write("h.hlp", help);
  ASSERT_EQ(run_program(GLOSSBIND_PATH, {"-o", "h.idx", "h.hlp"}, dir.path()).status, 0);
  // Shifts each topic by 18 bytes, so the offsets in h.idx no longer fit, while fresh.idx is made
  // from the shifted file and gives the answers to compare with.
  dir.write("h.hlp", "A new first line.\n" + help);
  ASSERT_EQ(run_program(GLOSSBIND_PATH, {"-o", "fresh.idx", "h.hlp"}, dir.path()).status, 0);

  std::vector<std::string> words{"fresh.idx"};
  // Of these, name50009 has an Again text behind its own, name350009, name550009 and name750009
  // have an Early one ahead, and name800000 is defined nowhere.
  for (int i : {0, 50009, 350009, 550009, 400000, 750009, 799999, 5, 800000})
    words.push_back("name" + std::to_string(i));
  run_result fresh = run_program(GLOSSPEEK_PATH, words, dir.path());
  ASSERT_EQ(fresh.status, 0);
  ASSERT_EQ(fresh.err, "");
  words[0] = "h.idx";
  // taskset -c 0 confines the program that follows to CPU 0.
  std::vector<std::string> on_one_cpu{"-c", "0", GLOSSPEEK_PATH};
  on_one_cpu.insert(on_one_cpu.end(), words.begin(), words.end());
  for (const run_result& result : {run_program("/usr/bin/taskset", on_one_cpu, dir.path()),
                                   run_program(GLOSSPEEK_PATH, words, dir.path())}) {
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, fresh.out);
    EXPECT_EQ(result.err, "glosspeek: h.hlp has changed since it was indexed.\n");
  }
}

TEST(Glosspeek, ShowsWhatGlossbindIndexed) {
  scratch_dir dir;
  // The first file has CR LF lines and ends in 0x1A; neither may show in the output. Both files
  // define open, and the text from a, which glossbind is given first, is the one shown.
  dir.write("a", ": open\r\nOpens.\r\n#\r\n\r\n: close\r\nCloses.\r\n#\r\n\x1A");
  dir.write("b", ": open\nAgain.\n: seek\nSeeks.\n");
  ASSERT_EQ(run_program(GLOSSBIND_PATH, {"-o", "lib", "a", "b"}, dir.path()).status, 0);
  run_result result = peek(dir, "lib", {"open", "close", "seek"});
  EXPECT_EQ(result.out, "open\nOpens.\nclose\nCloses.\nseek\nSeeks.\n");
  EXPECT_EQ(result.status, 0);
}

}  // namespace
