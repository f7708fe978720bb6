// Files that change or break between the programs or under them: a
// truncated index, help files deleted or edited after indexing, a full disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "case_name.h"
#include "index_bytes.h"
#include "programs.h"
#include "run_program.h"

namespace {

// One topic with LF line ends and one with CR LF. ": close" begins at byte 17, after 7 + 7 + 1 + 2
// bytes; the edits below keep or move that offset.
const std::string help_a = ": open\nOpens.\n\n#\n: close\r\nCloses.\r\n\r\n#\r\n";
const std::string help_b = ": seek\nSeeks\nfar.\n";

// Indexes a and b into lib before each test, so whatever a test then writes or removes happens
// behind the back of the index.
class AfterIndexing : public testing::Test {
 protected:
  void SetUp() override {
    dir_.write("a", help_a);
    dir_.write("b", help_b);
    ASSERT_EQ(run_program(GLOSSBIND_PATH, {"-o", "lib", "a", "b"}, dir_.path()).status, 0);
  }
  run_result peek_lib(const std::vector<std::string>& words) { return peek(dir_, "lib", words); }
  scratch_dir dir_;
};

TEST_F(AfterIndexing, AnIndexCutAtAnyLengthGivesItsResultOrOneMessage) {
  const std::string full = dir_.read("lib");
  const std::string shown = "open\nOpens.\n\nseek\nSeeks\nfar.\n";
  // Shows first that the whole index answers; otherwise the failures below could have another
  // cause.
  ASSERT_EQ(peek_lib({"open", "seek"}).out, shown);
  for (std::size_t length = 0; length < full.size(); ++length) {
    dir_.write("lib", full.substr(0, length));
    run_result result = peek_lib({"open", "seek"});
    ASSERT_EQ(result.status, 1) << length;
    // No output even where the cut lies far behind the record of open: a topic printed before the
    // index proved complete would show up here.
    ASSERT_EQ(result.out, "") << length;
    ASSERT_EQ(result.err, "glosspeek: File lib: Unexpected end of file.\n") << length;
  }
}

// open and close are in a, seek is in b. The topic before the failure stays printed, and close,
// though its file is still there, is not reached.
TEST_F(AfterIndexing, ADeletedHelpFileEndsTheRunAtItsFirstWord) {
  std::filesystem::remove(dir_.path() / "b");
  run_result result = peek_lib({"open", "seek", "close"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "open\nOpens.\n\n");
  EXPECT_EQ(result.err, "glosspeek: File b: No such file or directory.\n");
}

// A help file edited after indexing: the topics are shown as the file is
// now, exactly as from an index built anew, with one notice for the file.
struct edit_case {
  const char* what;
  std::string edited;  // the new content of a
  // False where both headers still begin a line at their indexed offsets, even if the text around
  // them differs.
  bool noticed;
};

// Long lines are cut into pieces of 127 bytes, and a header counts only at the start of a piece.
// After 127 x's ": close" begins the second piece and is a topic again; after 126 it lies inside
// the first and is plain text. In the joined row it stays at byte 17 but no longer begins a line.
const edit_case edit_cases[] = {
    {"text inserted before the topics", "A new first line.\n" + help_a, true},
    {"a topic removed", help_a.substr(help_a.find(": close")), true},
    {"a topic renamed", ": opens\nOpens.\n\n#\n: close\r\nCloses.\r\n\r\n#\r\n", true},
    {"the file emptied", "", true},
    {"the file cut inside a header", help_a.substr(0, help_a.find(": close") + 4), true},
    {"a change after the topics that moves nothing", help_a + ": more\nText.\n", false},
    {"text changed in place", ": open\nOpened\n\n#\n: close\r\nClosed.\r\n\r\n#\r\n", false},
    {"a header joined to the line before it, at the same size",
     ": open\nOpens.\n\n#x: close\r\nCloses.\r\n\r\n#\r\n", true},
    {"a header moved into a long line, not at a cut of it",
     ": open\n" + std::string(126, 'x') + ": close\r\nCloses.\r\n\r\n#\r\n", true},
    {"a header moved to a cut of a long line",
     ": open\n" + std::string(127, 'x') + ": close\r\nCloses.\r\n\r\n#\r\n", true},
};

// WithParamInterface adds just the parameter; TestWithParam would bring in testing::Test a second
// time beside the fixture.
class EditCase : public AfterIndexing, public testing::WithParamInterface<edit_case> {};

TEST_P(EditCase, ShowsTheFileAsItIsNow) {
  const edit_case& c = GetParam();
  dir_.write("a", c.edited);
  // Words of a come up again after one of b, so a notice given per lookup or per reopening would
  // appear more than once.
  const std::vector<std::string> words{"open", "close", "seek", "close", "open"};
  // Built after the edit, while lib still describes the old a, so the expected output comes from
  // the program itself and not from a copy kept here.
  ASSERT_EQ(run_program(GLOSSBIND_PATH, {"-o", "fresh", "a", "b"}, dir_.path()).status, 0);
  run_result expected = peek(dir_, "fresh", words);

  run_result result = peek_lib(words);
  EXPECT_EQ(result.status, 0) << c.what;
  EXPECT_EQ(result.out, expected.out) << c.what;
  EXPECT_EQ(result.err, c.noticed ? "glosspeek: a has changed since it was indexed.\n" : "")
      << c.what;
}

INSTANTIATE_TEST_SUITE_P(Edits, EditCase, testing::ValuesIn(edit_cases), case_name());

// Every program writes its output whole or fails, and says why.
TEST(AllPrograms, ReportAFullOutput) {
  scratch_dir dir;
  dir.write("help", ": print\nShort.\n");
  // A file that glosscheck has something to say about: a run that prints nothing would have no
  // write to fail.
  dir.write("bad", ":print\n");
  dir.write("lib", index_bytes({"help"}, {{"print", 0, 0}}));
  struct full_run {
    const char* program;
    std::vector<std::string> args;
    int status;
  };
  // The second glossbind row fails on its -o file instead of standard output. The row for nope
  // shows that glosspeek reports a missing word on standard output, since that write fails too.
  // gloss and glosscheck end with 2, the others with 1.
  const full_run runs[] = {
      {GLOSSBIND_PATH, {"help"}, 1},         {GLOSSBIND_PATH, {"-o", "/dev/full", "help"}, 1},
      {GLOSSPEEK_PATH, {"lib", "print"}, 1}, {GLOSSPEEK_PATH, {"lib", "nope"}, 1},
      {GLOSSLIST_PATH, {"lib"}, 1},          {GLOSS_PATH, {"-f", "lib", "print"}, 2},
      {GLOSS_PATH, {"-f", "lib", "-l"}, 2},  {GLOSSCHECK_PATH, {"bad"}, 2},
  };
  for (const auto& [program, args, status] : runs) {
    run_result result = run_program(program, args, dir.path(), {.stdout_path = "/dev/full"});
    std::string name = std::filesystem::path(program).filename();
    EXPECT_EQ(result.status, status) << name << " " << args.back();
    EXPECT_EQ(result.err, name + ": No space left on device.\n") << name << " " << args.back();
  }
}

}  // namespace
