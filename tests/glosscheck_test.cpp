// glosscheck run as an author runs it: each finding on its fixture, clean
// files, several files, standard input, unreadable files.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "case_name.h"
#include "run_program.h"

namespace {

using namespace std::string_literals;

struct check_case {
  const char* what;
  std::map<std::string, std::string> files;
  std::vector<std::string> args;
  int status = 0;
  std::string out{};
  std::string err{};
};

const std::string x127(127, 'x');
const std::string n32(32, 'n');

const check_case check_cases[] = {
    {"a clean file", {{"a", ": open\nOpens.\n#\n\n: close\nCloses.\n"}}, {"a"}},
    {"no blank after the colon",
     {{"a", ":open\nText.\n"}},
     {"a"},
     1,
     "a:1: no blank after the colon: the header shows as \"pen\"\n"},
    {"CR LF line ends read as LF",
     {{"a", ": a\r\n\r\nText.\r\n#\r\n\r\n:open\r\nText.\r\n"}},
     {"a"},
     1,
     "a:6: no blank after the colon: the header shows as \"pen\"\n"},
    {"a header without a name",
     {{"a", ": open\nA.\n#\n\n:\nOrphan.\n"}},
     {"a"},
     1,
     "a:5: a topic header without a name\n"},
    {"a name too long for the index",
     {{"a", ": " + n32 + "\nText.\n"}},
     {"a"},
     1,
     "a:1: \"" + n32 + "\" has 32 or more characters: it is not indexed\n"},
    {"a name defined again in the same file",
     {{"a", ": x\nA.\n#\n\n: x\nB.\nC.\n"}},
     {"a"},
     1,
     "a:5: \"x\" is already defined at a:1; this one is never shown\n"},
    {"a name defined again in a later file",
     {{"a", ": x\nA.\n"}, {"b", ": y\nY.\n#\n\n: x\nB.\n"}},
     {"a", "b"},
     1,
     "b:5: \"x\" is already defined at a:1; this one is never shown\n"},
    {"text before the first topic",
     {{"a", "Intro.\nMore.\n\n: x\nX.\n"}},
     {"a"},
     1,
     "a:1: 2 lines that no lookup shows\n"},
    {"text after a topic's second separator",
     {{"a", ": x\nX.\n\nshown\n#\nlost\nlost too\n\n: y\nY.\n"}},
     {"a"},
     1,
     "a:6: 2 lines that no lookup shows\n"},
    {"separators alone are no lost text", {{"a", ": x\nX.\n#\n\n#\n\n: y\nY.\n"}}, {"a"}},
    {"a continuation that starts a topic",
     {{"a", ": a\n" + x127 + ":b\n"}},
     {"a"},
     1,
     "a:2: a line longer than 126 characters: character 128 starts a topic header\n"},
    {"a continuation read as a separator",
     {{"a", ": a\n" + x127 + "#b\nC.\n"}},
     {"a"},
     1,
     "a:2: a line longer than 126 characters: character 128 is read as a separator\n"},
    {"the line end after exactly 127 characters",
     {{"a", ": a\n" + x127 + "\nB.\n"}},
     {"a"},
     1,
     "a:2: a line of 127 characters: its line end is read as a separator\n"},
    {"a line of 126 characters and CR LF is one piece",
     {{"a", ": a\r\n" + x127.substr(1) + "\r\n"}},
     {"a"}},
    {"a NUL byte",
     {{"a", ": a\nx\0y\n"s}},
     {"a"},
     1,
     "a:2: a NUL byte: the rest of the line is not shown\n"},
    {"findings in line order",
     {{"a", ": x\nX.\n\n#\nlost\nlo\0st\n:y\n"s}},
     {"a"},
     1,
     "a:5: 2 lines that no lookup shows\na:6: a NUL byte: the rest of the line is not shown\n"
     "a:7: no blank after the colon: the header shows as \"\"\n"},
    {"a file that cannot be read, the others still checked",
     {{"a", ":open\n"}},
     {"nope", "a"},
     2,
     "a:1: no blank after the colon: the header shows as \"pen\"\n",
     "glosscheck: File nope: No such file or directory.\n"},
    {"a folder", {}, {"."}, 2, "", "glosscheck: File .: Is a directory.\n"},
};

class CheckCase : public testing::TestWithParam<check_case> {};

TEST_P(CheckCase, ReportsExactly) {
  const check_case& c = GetParam();
  scratch_dir dir;
  for (const auto& [name, bytes] : c.files) dir.write(name, bytes);
  run_result result = run_program(GLOSSCHECK_PATH, c.args, dir.path());
  EXPECT_EQ(result.status, c.status) << c.what;
  EXPECT_EQ(result.out, c.out) << c.what;
  EXPECT_EQ(result.err, c.err) << c.what;
}

INSTANTIATE_TEST_SUITE_P(HelpTexts, CheckCase, testing::ValuesIn(check_cases), case_name());

TEST(Glosscheck, ReadsStandardInputAsDash) {
  scratch_dir dir;
  dir.write("a", ":open\n");
  run_result result = run_program("/bin/sh", {"-c", "'" GLOSSCHECK_PATH "' - < a"}, dir.path());
  EXPECT_EQ(result.out, "-:1: no blank after the colon: the header shows as \"pen\"\n");
  EXPECT_EQ(result.status, 1);
}

TEST(Glosscheck, PassesTheBundledExample) {
  run_result result = run_program(GLOSSCHECK_PATH, {"examples/gloss.hlp"}, PROJECT_SOURCE_DIR);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.status, 0);
}

}  // namespace
