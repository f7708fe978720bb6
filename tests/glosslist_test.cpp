// glosslist run as a user runs it: names in index order, prefixes, errors.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "case_name.h"
#include "index_bytes.h"
#include "run_program.h"

namespace {

using namespace std::string_literals;

// The names ascend by unsigned bytes, as the listings below expect: capitals come before small
// letters, and 0xE9 comes after both. So "ab\xE9" follows "abc", and "\xE9t\xE9" is last.
const std::string names_index = index_bytes({"help"}, {{"Open", 0, 0},
                                                       {"ab", 0, 0},
                                                       {"abc", 0, 0},
                                                       {"ab\xE9", 0, 0},
                                                       {"b", 0, 0},
                                                       {"open", 0, 0},
                                                       {"\xE9t\xE9", 0, 0}});

// One run: its arguments and what must come of it, with out and err held apart so that a failing
// case can say that nothing was listed.
struct list_case {
  const char* what;
  std::optional<std::string> index;  // written to "lib"; nothing: no such file
  std::vector<std::string> args;
  int status;
  std::string out;
  std::string err;
};

// With the prefix "ab" the listing starts at "ab", takes in "abc" and "ab\xE9" and ends before
// "b". A name given as 40 letters comes back as 32, the width of its field. A prefix that matches
// nothing is no failure: status 0 and no output.
const list_case list_cases[] = {
    {"every name in index order",
     names_index,
     {"lib"},
     0,
     "Open\nab\nabc\nab\xE9\nb\nopen\n\xE9t\xE9\n",
     ""},
    {"a prefix", names_index, {"lib", "ab"}, 0, "ab\nabc\nab\xE9\n", ""},
    {"an empty prefix lists all",
     names_index,
     {"lib", ""},
     0,
     "Open\nab\nabc\nab\xE9\nb\nopen\n\xE9t\xE9\n",
     ""},
    {"case matters", names_index, {"lib", "o"}, 0, "open\n", ""},
    {"an unsigned byte", names_index, {"lib", "\xE9"}, 0, "\xE9t\xE9\n", ""},
    {"a whole name", names_index, {"lib", "abc"}, 0, "abc\n", ""},
    {"no name begins so", names_index, {"lib", "aa"}, 0, "", ""},
    {"beyond every name", names_index, {"lib", "\xFF"}, 0, "", ""},
    {"no topics", index_bytes({"help"}, {}), {"lib"}, 0, "", ""},
    {"a name field without its NUL",
     index_bytes({"help"}, {{std::string(40, 'n'), 0, 0}}),
     {"lib", "nn"},
     0,
     std::string(32, 'n') + "\n",
     ""},
    {"-f: the help files it names",
     index_bytes({"a", "dir/b"}, {{"x", 1, 0}}),
     {"-f", "lib"},
     0,
     "a\ndir/b\n",
     ""},
    {"-f with a damaged slot",
     index_bytes({std::string(256, 'p')}, {}),
     {"--files", "lib"},
     1,
     "",
     "glosslist: lib is no help index file.\n"},
    {"a prefix may begin with a dash",
     index_bytes({"help"}, {{"-o", 0, 0}}),
     {"lib", "-"},
     0,
     "-o\n",
     ""},
    {"a missing index",
     std::nullopt,
     {"lib"},
     1,
     "",
     "glosslist: File lib: No such file or directory.\n"},
    {"a truncated index",
     names_index.substr(0, names_index.size() - 3),
     {"lib"},
     1,
     "",
     "glosslist: File lib: Unexpected end of file.\n"},
    {"a wrong magic",
     "HELQ" + le32(1) + le32(0),
     {"lib"},
     1,
     "",
     "glosslist: lib is no help index file.\n"},
    {"a negative count",
     header_bytes(1, -1) + std::string(256, '\0'),
     {"lib"},
     1,
     "",
     "glosslist: Cannot allocate memory.\n"},
};

class ListCase : public testing::TestWithParam<list_case> {};

TEST_P(ListCase, AnswersExactly) {
  const list_case& c = GetParam();
  scratch_dir dir;
  // Without an index the file is left out of the directory, which is how the missing-file case
  // comes about.
  if (c.index) dir.write("lib", *c.index);
  expect_run(run_program(GLOSSLIST_PATH, c.args, dir.path()), c.status, c.out, c.err, c.what);
}

INSTANTIATE_TEST_SUITE_P(Indexes, ListCase, testing::ValuesIn(list_cases), case_name());

TEST(Glosslist, ListsWhatGlossbindIndexed) {
  scratch_dir dir;
  // The names are out of order and alpha is there twice; the listing must have them sorted, and
  // alpha once.
  dir.write("a", ": zeta\n: alpha\n: beta\n: alpha\n");
  ASSERT_EQ(run_program(GLOSSBIND_PATH, {"-o", "lib", "a"}, dir.path()).status, 0);
  EXPECT_EQ(run_program(GLOSSLIST_PATH, {"lib"}, dir.path()).out, "alpha\nbeta\nzeta\n");
}

// More names than one read of records takes, listed across reads.
TEST(Glosslist, ListsMoreNamesThanOneReadTakes) {
  scratch_dir dir;
  std::vector<raw_record> records;
  std::string all, from_2000;
  for (int i = 0; i < 2500; ++i) {
    char name[8];
    // Padding to five digits makes byte order the same as counting order, so the records are
    // already in index order. The letter, five digits and the NUL take 7 of the 8 bytes.
    std::snprintf(name, sizeof name, "n%05d", i);
    records.push_back({name, 0, 0});
    all += std::string(name) + "\n";
    // The prefix n02 covers n02000 to n02499, the last 500 names, so that listing has to begin
    // deep in the index and run to its end.
    if (i >= 2000) from_2000 += std::string(name) + "\n";
  }
  dir.write("lib", index_bytes({"help"}, records));
  EXPECT_EQ(run_program(GLOSSLIST_PATH, {"lib"}, dir.path()).out, all);
  EXPECT_EQ(run_program(GLOSSLIST_PATH, {"lib", "n02"}, dir.path()).out, from_2000);
}

}  // namespace
