// gloss run as a person runs it: the index path, lookups, suggestions,
// searches, lists, places, exit statuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "case_name.h"
#include "run_program.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Two indexes that both define open, each built in its own folder with
// relative paths, so that gloss must find the help files beside them; a
// folder of a damaged index; and a default folder under XDG_DATA_HOME.
class GlossFixture {
 public:
  GlossFixture() {
    build("one", "a.hlp", ": open\nOpens one.\n#\n\n: close\nCloses.\n#\n\n: Open\nUpper.\n#\n\n",
          "lib.idx");
    build("two", "b.hlp", ": open\nOpens two.\n#\n\n: seek\nSeeks far.\n\nMore text.\n#\n\n",
          "b.idx");
    fs::create_directories(dir_.path() / "bad");
    dir_.write("bad/broken.idx", "HELQ");
    build("data/gloss", "d.hlp", ": default\nFrom the default path.\n", "d.idx");
    fs::create_directories(dir_.path() / "nowhere");
  }

  run_result gloss(const std::string& glosspath, const std::vector<std::string>& args) const {
    run_options options{.env = {{"GLOSSPATH", glosspath},
                                {"HOME", (dir_.path() / "nowhere").string()},
                                {"XDG_DATA_HOME", (dir_.path() / "data").string()},
                                {"XDG_DATA_DIRS", (dir_.path() / "nowhere").string()}}};
    return run_program(GLOSS_PATH, args, dir_.path(), options);
  }

  const scratch_dir& dir() const { return dir_; }

 private:
  void build(const std::string& folder, const std::string& help, const std::string& text,
             const std::string& index) {
    fs::create_directories(dir_.path() / folder);
    dir_.write(folder + "/" + help, text);
    run_program(GLOSSBIND_PATH, {"-o", index, help}, dir_.path() / folder);
  }

  scratch_dir dir_;
};

struct gloss_case {
  const char* what;
  std::string glosspath;
  std::vector<std::string> args;
  int status = 0;
  std::string out{};
  std::string err{};
};

const std::string both = "one/lib.idx:two/b.idx";

const gloss_case gloss_cases[] = {
    {"the first index that has a word shows it", both, {"open"}, 0, "open\nOpens one.\n"},
    {"-a shows it from every index",
     both,
     {"-a", "open"},
     0,
     "open\nOpens one.\nopen\nOpens two.\n"},
    {"options may follow the words",
     both,
     {"open", "--all"},
     0,
     "open\nOpens one.\nopen\nOpens two.\n"},
    {"words in order, from the index that has each",
     both,
     {"seek", "close"},
     0,
     "seek\nSeeks far.\n\nMore text.\nclose\nCloses.\n"},
    {"-i shows every name that differs in case only",
     both,
     {"-i", "OPEN"},
     0,
     "Open\nUpper.\nopen\nOpens one.\n"},
    {"a folder on the path gives its .idx files", "two", {"open"}, 0, "open\nOpens two.\n"},
    {"path order counts", "two:one/lib.idx", {"open"}, 0, "open\nOpens two.\n"},
    {"an empty element is the default path",
     ":one/lib.idx",
     {"default", "close"},
     0,
     "default\nFrom the default path.\nclose\nCloses.\n"},
    {"an unset path is the default path", "", {"default"}, 0, "default\nFrom the default path.\n"},
    {"an element that does not exist is skipped",
     "nope:two",
     {"seek"},
     0,
     "seek\nSeeks far.\n\nMore text.\n"},
    {"a damaged index on the path is skipped with a warning",
     "bad:two",
     {"seek"},
     0,
     "seek\nSeeks far.\n\nMore text.\n",
     "gloss: File bad/broken.idx: Unexpected end of file.\n"},
    {"-f names the only indexes", both, {"-f", "two/b.idx", "open"}, 0, "open\nOpens two.\n"},
    {"-f with an index that cannot be loaded",
     both,
     {"-f", "nope", "open"},
     2,
     "",
     "gloss: File nope: No such file or directory.\n"},
    {"-- ends the options", both, {"--", "-o"}, 1, "", "No help for -o available.\n"},
    {"a word without help, and what to offer",
     both,
     {"opne", "close"},
     1,
     "close\nCloses.\n",
     "No help for opne available.\nDid you mean: open?\n"},
    {"-k: topics whose text holds every word",
     both,
     {"-k", "FAR", "more"},
     0,
     "seek - Seeks far.\n"},
    {"-k counts the definition a lookup shows", both, {"-k", "opens"}, 0, "open - Opens one.\n"},
    {"-k with no match", both, {"-k", "nothing"}, 1},
    {"-l merges the names", both, {"-l"}, 0, "Open\nclose\nopen\nseek\n"},
    {"-l with a prefix", both, {"-l", "o"}, 0, "open\n"},
    {"-l with no name", both, {"-l", "zz"}, 1},
    {"-w: where each topic is written",
     both,
     {"-w", "close", "seek"},
     0,
     "one/a.hlp:5\ntwo/b.hlp:5\n"},
    {"-w without a topic", both, {"-w", "nope"}, 1, "", "No help for nope available.\n"},
};

class GlossCase : public testing::TestWithParam<gloss_case> {};

TEST_P(GlossCase, AnswersAsItShould) {
  const gloss_case& c = GetParam();
  GlossFixture fixture;
  run_result result = fixture.gloss(c.glosspath, c.args);
  EXPECT_EQ(result.status, c.status) << c.what;
  EXPECT_EQ(result.out, c.out) << c.what;
  EXPECT_EQ(result.err, c.err) << c.what;
}

INSTANTIATE_TEST_SUITE_P(CommandLines, GlossCase, testing::ValuesIn(gloss_cases), case_name());

// What a misspelt word is offered: at most five names, each once, case
// first, then one edit, then two (for words of five bytes or more), then
// names that begin with the word.
TEST(Gloss, SuggestsNamesByRank) {
  scratch_dir dir;
  dir.write("h",
            ": open\n: Open\n: opens\n: close\n: closet\n: seek\n: seeker\n: sleek\n"
            ": alpha\n: alpine\n: alps\n: also\n: algae\n: algebra\n");
  ASSERT_EQ(run_program(GLOSSBIND_PATH, {"-o", "lib", "h"}, dir.path()).status, 0);
  const std::pair<std::string, std::string> cases[] = {
      {"OPEN", "Open, open"},
      {"opne", "open"},
      {"clos", "close, closet"},
      {"seke", "seek"},
      {"sleke", "sleek, seek, seeker"},
      {"seekers", "seeker"},
      {"oepns", "opens, open"},
      {"al", "algae, algebra, alpha, alpine, alps"},
      {"xyz", ""},
  };
  for (const auto& [word, offered] : cases) {
    run_result result = run_program(GLOSS_PATH, {"-f", "lib", word}, dir.path());
    std::string expected = "No help for " + word + " available.\n";
    if (!offered.empty()) expected += "Did you mean: " + offered + "?\n";
    EXPECT_EQ(result.err, expected) << word;
    EXPECT_EQ(result.status, 1) << word;
  }
}

// A relative help path is looked for beside the index first, then in the
// current folder.
TEST(Gloss, ResolvesHelpFilesBesideTheIndexThenHere) {
  scratch_dir dir;
  dir.write("c.hlp", ": here\nIn the current folder.\n");
  ASSERT_EQ(run_program(GLOSSBIND_PATH, {"-o", "lib", "c.hlp"}, dir.path()).status, 0);
  fs::create_directories(dir.path() / "idx");
  fs::rename(dir.path() / "lib", dir.path() / "idx/lib");
  EXPECT_EQ(run_program(GLOSS_PATH, {"-f", "idx/lib", "here"}, dir.path()).out,
            "here\nIn the current folder.\n");
  dir.write("idx/c.hlp", ": here\nBeside the index.\n");
  EXPECT_EQ(run_program(GLOSS_PATH, {"-f", "idx/lib", "here"}, dir.path()).out,
            "here\nBeside the index.\n");
}

// What -k takes as a topic's text and as its first line: two files of one
// index, names out of file order, a header right under another, a NUL.
class SearchTexts : public testing::Test {
 protected:
  void SetUp() override {
    dir_.write("f1.hlp",
               ": zeta\nZeta text mentions apples.\n#\n\n"
               ": alpha\n\n   \nAlpha's first line with text comes after blank lines and it "
               "runs on beyond seventy-two bytes here.\n#\n\n"
               ": mid\n: inner\nInner text has pears.\n#\n\n");
    dir_.write("f2.hlp", ": beta\nBeta holds APPLES and a NUL here\0 hidden\n continues.\n"s);
    ASSERT_EQ(run_program(GLOSSBIND_PATH, {"-o", "lib", "f1.hlp", "f2.hlp"}, dir_.path()).status,
              0);
  }

  run_result search(std::vector<std::string> words) const {
    words.insert(words.begin(), {"-f", "lib", "-k"});
    return run_program(GLOSS_PATH, words, dir_.path());
  }

  scratch_dir dir_;
};

TEST_F(SearchTexts, FindsTheTopicsThatHoldEveryWord) {
  const struct {
    std::vector<std::string> words;
    std::string out;
  } cases[] = {
      {{"apples"},
       "beta - Beta holds APPLES and a NUL here continues.\n"
       "zeta - Zeta text mentions apples.\n"},
      {{"apples", "ZETA"}, "zeta - Zeta text mentions apples.\n"},
      {{"pears"}, "inner - Inner text has pears.\n"},  // not in mid's own text
      {{"mid"}, "mid - \n"},                           // no line after the header
      {{"alpha", "seventy-two"},
       "alpha - Alpha's first line with text comes after blank lines and it runs on beyo\n"},
      {{"hidden"}, ""},  // after the NUL: never shown
  };
  for (const auto& [words, out] : cases) {
    run_result result = search(words);
    EXPECT_EQ(result.out, out) << words[0];
    EXPECT_EQ(result.err, "") << words[0];
    EXPECT_EQ(result.status, out.empty() ? 1 : 0) << words[0];
  }
}

TEST_F(SearchTexts, ReadsAChangedHelpFileByName) {
  dir_.write("f1.hlp",
             ": mid\nMid has apples now.\n#\n\n: zeta\nZeta text mentions apples.\n#\n\n");
  run_result result = search({"apples"});
  EXPECT_EQ(result.out,
            "beta - Beta holds APPLES and a NUL here continues.\n"
            "mid - Mid has apples now.\n"
            "zeta - Zeta text mentions apples.\n");
  EXPECT_EQ(result.err, "gloss: f1.hlp has changed since it was indexed.\n");
  EXPECT_EQ(result.status, 0);
}

// The empty line before ": close" replaced by "x", the size kept: the
// header is now text in the middle of a line, for every way of looking.
TEST(Gloss, FindsNoTopicInAHeaderJoinedToTheLineBeforeIt) {
  const std::vector<std::string> lookups[] = {{"close"}, {"-w", "close"}, {"-a", "close"}};
  for (const std::vector<std::string>& args : lookups) {
    GlossFixture fixture;
    fixture.dir().write("one/a.hlp",
                        ": open\nOpens one.\n#\nx: close\nCloses.\n#\n\n: Open\nUpper.\n#\n\n");
    run_result result = fixture.gloss(both, args);
    EXPECT_EQ(result.status, 1) << args[0];
    EXPECT_EQ(result.out, "") << args[0];
    EXPECT_EQ(result.err,
              "gloss: one/a.hlp has changed since it was indexed.\n"
              "No help for close available.\n")
        << args[0];
  }
}

TEST(Gloss, ShowsAChangedHelpFileAsItIsNow) {
  GlossFixture fixture;
  fixture.dir().write("one/a.hlp", "A new first line.\n: close\nCloses now.\n");
  run_result result = fixture.gloss(both, {"close", "open"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "close\nCloses now.\nopen\nOpens two.\n");
  EXPECT_EQ(result.err, "gloss: one/a.hlp has changed since it was indexed.\n");
}

}  // namespace
