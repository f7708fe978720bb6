// glosscheck run as an author runs it: each finding on its fixture, clean
// files, several files, standard input, unreadable files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "case_name.h"
#include "random_corpus.h"
#include "resource_limit.h"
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
     "a:1: \"" + n32 + "\" has 32 or more bytes: it is not indexed\n"},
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
     "a:1: topic \"a\" shows the header of \"b\" (line 2): a second separator ends a topic\n"
     "a:2: a line longer than 126 bytes: byte 128 starts a topic header\n"},
    {"a continuation read as a separator",
     {{"a", ": a\n" + x127 + "#b\nC.\n"}},
     {"a"},
     1,
     "a:2: a line longer than 126 bytes: byte 128 is read as a separator\n"},
    {"the line end after exactly 127 characters",
     {{"a", ": a\n" + x127 + "\nB.\n"}},
     {"a"},
     1,
     "a:2: a line of 127 bytes: its line end is read as a separator\n"},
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
    {"a topic that runs into the next header after one separator",
     {{"a", ": a\ntext\n#\n: b\nB.\n"}},
     {"a"},
     1,
     "a:1: topic \"a\" shows the header of \"b\" (line 4): a second separator ends a topic\n"},
    {"a topic that runs into the next header after an empty line",
     {{"a", ": a\ntext\n\nmore\n: b\nB.\n"}},
     {"a"},
     1,
     "a:1: topic \"a\" shows the header of \"b\" (line 5): a second separator ends a topic\n"},
    {"a topic that runs into the next header without a separator",
     {{"a", ": a\ntext\n: b\nB.\n#\n\n"}},
     {"a"},
     1,
     "a:1: topic \"a\" shows the header of \"b\" (line 3): a second separator ends a topic\n"},
    {"a topic that runs past a header without a name",
     {{"a", ": a\ntext\n#\n:\nmore\n: b\nB.\n"}},
     {"a"},
     1,
     "a:1: topic \"a\" shows the header of \"b\" (line 6): a second separator ends a topic\n"
     "a:3: this # line is a separator: readers do not see it\n"
     "a:4: a topic header without a name\n"},
    {"a topic that is never shown runs into nothing",
     {{"a", ": x\nA.\n#\n\n: x\nB.\n: y\nY.\n"}},
     {"a"},
     1,
     "a:5: \"x\" is already defined at a:1; this one is never shown\n"},
    {"lines that end in CR alone",
     {{"a", ": a\nx\ry\rz\n#\n\n: b\nB.\n"}},
     {"a"},
     1,
     "a:2: lines end in CR alone: the file reads as one line (2 lines)\n"},
    {"a file of CR line ends, once for the file",
     {{"a", ": a\rText.\r#\r\r:b\rB.\r"}},
     {"a"},
     1,
     "a:1: lines end in CR alone: the file reads as one line (6 lines)\n"},
    {"a CR before its LF is no lone CR", {{"a", ": a\r\nText.\r\n"}}, {"a"}},
    {"a byte order mark before the first header",
     {{"a", "\xEF\xBB\xBF: a\nA.\nMore.\n#\n\n: b\nB.\n"}},
     {"a"},
     1,
     "a:1: a byte order mark hides the header \"a\": save the file without one\n"},
    {"a byte order mark before text is lost text",
     {{"a", "\xEF\xBB\xBFIntro.\n: a\nA.\n"}},
     {"a"},
     1,
     "a:1: 1 line that no lookup shows\n"},
    {"a # line between text lines of a topic",
     {{"a", ": a\nExample:\n  ls\n# list the files\n  pwd\n#\n\n: b\nB.\n"}},
     {"a"},
     1,
     "a:4: this # line is a separator: readers do not see it\n"},
    {"a # line that ends a topic with the end of the file", {{"a", ": a\nA.\n#\n"}}, {"a"}},
    {"a # line before a second separator", {{"a", ": a\nA.\n#\n#\n\n: b\nB.\n"}}, {"a"}},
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
  expect_run(run_program(GLOSSCHECK_PATH, c.args, dir.path()), c.status, c.out, c.err, c.what);
}

INSTANTIATE_TEST_SUITE_P(HelpTexts, CheckCase, testing::ValuesIn(check_cases), case_name());

TEST(Glosscheck, ReadsStandardInputAsDash) {
  scratch_dir dir;
  dir.write("a", ":open\n");
  run_result result = run_program("/bin/sh", {"-c", "'" GLOSSCHECK_PATH "' - < a"}, dir.path());
  EXPECT_EQ(result.out, "-:1: no blank after the colon: the header shows as \"pen\"\n");
  EXPECT_EQ(result.status, 1);
}

// A lone CR is counted ahead in a file that can be read twice, and on the
// way in a pipe, where the findings after it wait for the end.
TEST(Glosscheck, FindsTheSameInAPipeAsInAFile) {
  scratch_dir dir;
  dir.write("a", ": a\nx\ry\nmore\n:b\nlo\0st\nz\rz\n"s);
  const std::string expected =
      "-:1: topic \"a\" shows the header of \"b\" (line 4): a second separator ends a topic\n"
      "-:2: lines end in CR alone: the file reads as one line (2 lines)\n"
      "-:4: no blank after the colon: the header shows as \"\"\n"
      "-:5: a NUL byte: the rest of the line is not shown\n";
  for (const char* input : {"'" GLOSSCHECK_PATH "' - < a", "cat a | '" GLOSSCHECK_PATH "' -"}) {
    run_result result = run_program("/bin/sh", {"-c", input}, dir.path());
    EXPECT_EQ(result.out, expected) << input;
    EXPECT_EQ(result.status, 1) << input;
  }
}

// The findings in a topic wait for the topic's end, which decides the
// finding at its header; megabytes of them are held in a temporary file and
// still come out in line order.
TEST(Glosscheck, KeepsTheOrderOfFindingsHeldLong) {
  constexpr int nul_lines = 50000;
  std::string help = ": a\n", expected;
  for (int i = 0; i < nul_lines; ++i) {
    help += "x\0y\n"s;
    expected += "a:" + std::to_string(i + 2) + ": a NUL byte: the rest of the line is not shown\n";
  }
  help += ": b\n";
  expected = "a:1: topic \"a\" shows the header of \"b\" (line " + std::to_string(nul_lines + 2) +
             "): a second separator ends a topic\n" + expected;
  scratch_dir dir;
  dir.write("a", help);
  run_result result = run_program(GLOSSCHECK_PATH, {"a"}, dir.path());
  // Megabytes are compared whole but shown from the first difference on:
  // a diff of all of them would take gtest minutes.
  auto differ =
      std::mismatch(result.out.begin(), result.out.end(), expected.begin(), expected.end());
  EXPECT_TRUE(result.out == expected)
      << "from byte " << differ.first - result.out.begin() << ": "
      << std::string(differ.first,
                     differ.first + std::min<long>(200, result.out.end() - differ.first))
      << "\ninstead of: "
      << std::string(differ.second,
                     differ.second + std::min<long>(200, expected.end() - differ.second));
  EXPECT_EQ(result.status, 1);
}

// Random help files from the fragments that findings are made of: the
// findings come in line order, the same from a pipe as from the file,
// however long some of them wait for their words.
TEST(Glosscheck, FindsInLineOrderInRandomFiles) {
  const std::string fragments[] = {": a\n",       ": b\n",      ":c\n",      ": d\r\n",
                                   ":\n",         "#\n",        "\n",        "text\n",
                                   "# comment\n", "x\0y\n"s,    "z\rw\n",    "\r",
                                   x127 + ":e\n", x127 + "#\n", x127 + "\n", "  indented\n"};
  std::mt19937 random(16);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(fragments) - 1);
  scratch_dir dir;
  for (int file = 0; file < 100; ++file) {
    std::string help = file % 4 == 0 ? "\xEF\xBB\xBF" : "";
    for (int i = 0; i < 30; ++i) help += fragments[pick(random)];
    dir.write("a", help);
    run_result piped =
        run_program("/bin/sh", {"-c", "cat a | '" GLOSSCHECK_PATH "' -"}, dir.path());
    run_result read = run_program("/bin/sh", {"-c", "'" GLOSSCHECK_PATH "' - < a"}, dir.path());
    ASSERT_EQ(piped.out, read.out) << testing::PrintToString(help);
    ASSERT_EQ(piped.status, read.status);
    long last = 0;
    std::istringstream lines(read.out);
    for (std::string found; std::getline(lines, found);) {
      long line = std::stol(found.substr(2));  // after "-:"
      ASSERT_GE(line, last) << read.out;
      last = line;
    }
  }
}

struct random_check_case {
  const char* what;
  corpus_shape shape;
  std::size_t files;
};

const random_check_case random_check_cases[] = {
    {"every kind of line", {.bytes = 3 << 20}, 2},
    {"giant lines", {.bytes = 4 << 20, .giant_lines = true}, 1},
    {"CR LF and many redefinitions", {.bytes = 2 << 20, .crlf_only = true, .name_pool = 60}, 3},
    {"small files", {.bytes = 20000, .name_pool = 200}, 6},
};

class CheckOnAnyCpus : public testing::TestWithParam<random_check_case> {};

// Large files are read by workers, chunk by chunk; a pipe by one reader
// from start to end. On one CPU, on all of them and from a pipe, the
// findings and status are the same, byte for byte, also across files that
// define the same names.
TEST_P(CheckOnAnyCpus, FindsTheSame) {
  if (::access("/usr/bin/taskset", X_OK) != 0) GTEST_SKIP() << "needs taskset (util-linux)";
  const random_check_case& c = GetParam();
  std::mt19937_64 random(18 + c.files);
  std::vector<std::string> names = random_names(random, c.shape.name_pool);
  scratch_dir dir;
  std::vector<std::string> files;
  for (std::size_t f = 0; f < c.files; ++f) {
    files.push_back("help" + std::to_string(f) + ".hlp");
    dir.write(files.back(), random_help_text(random, c.shape, names));
  }
  std::vector<std::string> pinned{"-c", "0", GLOSSCHECK_PATH};
  pinned.insert(pinned.end(), files.begin(), files.end());
  run_result one = run_program("/usr/bin/taskset", pinned, dir.path());
  run_result all = run_program(GLOSSCHECK_PATH, files, dir.path());
  EXPECT_NE(one.out, "");
  EXPECT_TRUE(one.out == all.out) << "the findings differ on one CPU and on all";
  EXPECT_EQ(one.err, all.err);
  EXPECT_EQ(one.status, all.status);

  std::string first = "'" GLOSSCHECK_PATH "' - ";
  run_result piped = run_program("/bin/sh", {"-c", "cat help0.hlp | " + first}, dir.path());
  run_result read = run_program("/bin/sh", {"-c", first + "< help0.hlp"}, dir.path());
  EXPECT_TRUE(piped.out == read.out) << "the findings differ in a pipe and in the file";
  EXPECT_EQ(piped.status, read.status);
}

INSTANTIATE_TEST_SUITE_P(RandomFiles, CheckOnAnyCpus, testing::ValuesIn(random_check_cases),
                         case_name());

// Workers cost address space (a stack, an arena of the allocator), and so
// glosscheck runs one under a limit of it: a limit that a check fits on one
// CPU is enough on any number of them, for the same findings. Under less,
// or under a limit of data (which leaves it its workers), it finds the same
// or says that memory ran out, with status 2, but never ends by a signal.
TEST(Glosscheck, ChecksWithinALimitOfMemoryOnAnyCpus) {
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "the sanitizer's shadow memory takes more than the limit";
#endif
#endif
  std::vector<std::string> cpu_lists{""};
  if (::access("/usr/bin/taskset", X_OK) == 0) cpu_lists.push_back("0");
  std::mt19937_64 random(40);
  scratch_dir dir;
  dir.write("big.hlp", random_help_text(random, {.bytes = 8 << 20}, random_names(random, 2000)));
  const std::vector<std::string> check{"big.hlp"};
  run_result unlimited = run_program(GLOSSCHECK_PATH, check, dir.path());
  ASSERT_EQ(unlimited.status, 1);
  const std::size_t least =
      least_address_space(cpu_lists.back(), GLOSSCHECK_PATH, check, dir.path(), 1);
  ASSERT_NE(least, 0u);
  // A little more than one CPU needs is far less than an arena more.
  const struct {
    std::string limit;
    bool finds;  // else it may also say that memory ran out
  } limits[] = {
      {"-v " + std::to_string(least + 8192), true},
      {"-v " + std::to_string(2 * least), true},
      {"-v " + std::to_string(least / 2), false},
      {"-d 4096", false},
      {"-d 12288", false},
      {"-d 20480", false},
  };
  for (const auto& limit : limits) {
    for (const std::string& cpus : cpu_lists) {
      std::string what = "under ulimit " + limit.limit +
                         (cpus.empty() ? " on all CPUs" : " on CPU 0") + " (one CPU needs -v " +
                         std::to_string(least) + ")";
      run_result run = run_limited(limit.limit, cpus, GLOSSCHECK_PATH, check, dir.path());
      if (run.status == 1 || limit.finds) {
        EXPECT_EQ(run.status, 1) << what;
        EXPECT_TRUE(run.out == unlimited.out) << what;
        EXPECT_EQ(run.err, "") << what;
      } else {
        EXPECT_EQ(run.status, 2) << what;
        EXPECT_EQ(run.err, "glosscheck: Cannot allocate memory.\n") << what;
      }
    }
  }
}

TEST(Glosscheck, PassesTheBundledExample) {
  run_result result = run_program(GLOSSCHECK_PATH, {"examples/gloss.hlp"}, PROJECT_SOURCE_DIR);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.status, 0);
}

}  // namespace
