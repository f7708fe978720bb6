// Files that change or break between the two programs: a truncated index,
// help files deleted or edited after indexing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "case_name.h"
#include "run_program.h"

namespace {

const std::string help_a = ": open\nOpens.\n\n#\n: close\r\nCloses.\r\n\r\n#\r\n";
const std::string help_b = ": seek\nSeeks\nfar.\n";

class AfterIndexing : public testing::Test {
 protected:
  void SetUp() override {
    dir_.write("a", help_a);
    dir_.write("b", help_b);
    ASSERT_EQ(run_program(GLOSSBIND_PATH, {"-o", "lib", "a", "b"}, dir_.path()).status, 0);
  }
  run_result peek(const std::vector<std::string>& words, const std::string& index = "lib") {
    std::vector<std::string> args{index};
    args.insert(args.end(), words.begin(), words.end());
    return run_program(GLOSSPEEK_PATH, args, dir_.path());
  }
  scratch_dir dir_;
};

TEST_F(AfterIndexing, AnIndexCutAtAnyLengthGivesItsResultOrOneMessage) {
  const std::string full = dir_.read("lib");
  const std::string shown = "open\nOpens.\n\nseek\nSeeks\nfar.\n";
  ASSERT_EQ(peek({"open", "seek"}).out, shown);
  for (std::size_t length = 0; length < full.size(); ++length) {
    dir_.write("lib", full.substr(0, length));
    run_result result = peek({"open", "seek"});
    ASSERT_EQ(result.status, 1) << length;
    ASSERT_EQ(result.out, "") << length;
    ASSERT_EQ(result.err, "glosspeek: File lib: Unexpected end of file.\n") << length;
  }
}

TEST_F(AfterIndexing, ADeletedHelpFileEndsTheRunAtItsFirstWord) {
  std::filesystem::remove(dir_.path() / "b");
  run_result result = peek({"open", "seek", "close"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "open\nOpens.\n\n");
  EXPECT_EQ(result.err, "glosspeek: File b: No such file or directory.\n");
}

// A help file edited after indexing: the topics are shown as the file is
// now, exactly as from an index built anew, with one notice for the file.
struct edit_case {
  const char* what;
  std::string edited;  // the new content of a
  bool noticed;
};

const edit_case edit_cases[] = {
    {"text inserted before the topics", "A new first line.\n" + help_a, true},
    {"a topic removed", help_a.substr(help_a.find(": close")), true},
    {"a topic renamed", ": opens\nOpens.\n\n#\n: close\r\nCloses.\r\n\r\n#\r\n", true},
    {"the file emptied", "", true},
    {"the file cut inside a header", help_a.substr(0, help_a.find(": close") + 4), true},
    {"a change after the topics that moves nothing", help_a + ": more\nText.\n", false},
    {"text changed in place", ": open\nOpened\n\n#\n: close\r\nClosed.\r\n\r\n#\r\n", false},
};

class EditCase : public AfterIndexing, public testing::WithParamInterface<edit_case> {};

TEST_P(EditCase, ShowsTheFileAsItIsNow) {
  const edit_case& c = GetParam();
  dir_.write("a", c.edited);
  const std::vector<std::string> words{"open", "close", "seek", "close", "open"};
  ASSERT_EQ(run_program(GLOSSBIND_PATH, {"-o", "fresh", "a", "b"}, dir_.path()).status, 0);
  run_result expected = peek(words, "fresh");

  run_result result = peek(words);
  EXPECT_EQ(result.status, 0) << c.what;
  EXPECT_EQ(result.out, expected.out) << c.what;
  EXPECT_EQ(result.err, c.noticed ? "glosspeek: a has changed since it was indexed.\n" : "")
      << c.what;
}

INSTANTIATE_TEST_SUITE_P(Edits, EditCase, testing::ValuesIn(edit_cases), case_name());

}  // namespace
