// Files that change or break between the two programs: a truncated index,
// help files deleted, shortened or rewritten after indexing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "help_text_model.h"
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
  run_result peek(const std::vector<std::string>& words) {
    std::vector<std::string> args{"lib"};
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

TEST_F(AfterIndexing, AShortenedHelpFileShowsWhatIsLeft) {
  std::filesystem::resize_file(dir_.path() / "a", 15);  // ": open\nOpens.\n\n" is left
  run_result result = peek({"close", "open", "seek"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, "open\nOpens.\n\nseek\nSeeks\nfar.\n");  // close is past the end: nothing
}

TEST_F(AfterIndexing, ARewrittenHelpFileIsShownFromTheStoredOffset) {
  const std::string rewritten = "completely\r\ndifferent text\n\n#\nand more\n";
  dir_.write("a", rewritten);
  run_result result = peek({"close"});  // indexed at offset 17
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, model_topic_text(model_pieces(rewritten.substr(17)), 0));
  EXPECT_EQ(result.out, "nt text\n\n");
}

}  // namespace
