// gloss run as a person runs it: the index path, lookups, suggestions,
// searches, lists, places, exit statuses.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "case_name.h"
#include "index_bytes.h"
#include "resource_limit.h"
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
    {"-a shows it from every index, under the index",
     both,
     {"-a", "open"},
     0,
     "==> one/lib.idx <==\nopen\nOpens one.\n==> two/b.idx <==\nopen\nOpens two.\n"},
    {"options may follow the words",
     both,
     {"open", "--all"},
     0,
     "==> one/lib.idx <==\nopen\nOpens one.\n==> two/b.idx <==\nopen\nOpens two.\n"},
    {"-a names no index that alone shows a word",
     both,
     {"-a", "seek", "close"},
     0,
     "seek\nSeeks far.\n\nMore text.\nclose\nCloses.\n"},
    {"-a -i names the index of each name",
     both,
     {"-a", "-i", "OPEN"},
     0,
     "==> one/lib.idx <==\nOpen\nUpper.\n==> one/lib.idx <==\nopen\nOpens one.\n"
     "==> two/b.idx <==\nopen\nOpens two.\n"},
    {"--app looks in that program's index alone",
     both,
     {"--app=b", "open"},
     0,
     "open\nOpens two.\n"},
    {"--app lists its names alone", both, {"--app", "b", "-l"}, 0, "open\nseek\n"},
    {"--app finds it in a folder of the path",
     "one:two",
     {"--app=lib", "-a", "open"},
     0,
     "open\nOpens one.\n"},
    {"--app without help",
     both,
     {"--app=calc", "open"},
     2,
     "",
     "gloss: no help of calc found: no calc.idx on the index path.\n"},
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
    {"an index that cannot be loaded is skipped with a warning",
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
  expect_run(fixture.gloss(c.glosspath, c.args), c.status, c.out, c.err, c.what);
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

// The CPUs to run gloss on, as taskset lists: "" for all that the tests
// may use, then CPU 0 alone and CPUs 0 and 1, where taskset can pin to
// them. What gloss prints never depends on how many there are.
const std::vector<std::string>& cpu_lists() {
  static const std::vector<std::string> lists = [] {
    std::vector<std::string> usable{""};
    for (const char* list : {"0", "0,1"})
      if (run_program("/usr/bin/taskset", {"-c", list, "true"}, ".").status == 0)
        usable.push_back(list);
    if (usable.size() < 3) std::fprintf(stderr, "taskset cannot pin to CPUs 0 and 1: fewer runs\n");
    return usable;
  }();
  return lists;
}

// gloss run with args on the CPUs of a list of cpu_lists.
run_result gloss_on(const std::string& cpus, const std::vector<std::string>& args,
                    const fs::path& dir, const run_options& options = {}) {
  if (cpus.empty()) return run_program(GLOSS_PATH, args, dir, options);
  std::vector<std::string> pinned{"-c", cpus, GLOSS_PATH};
  pinned.insert(pinned.end(), args.begin(), args.end());
  return run_program("/usr/bin/taskset", pinned, dir, options);
}

std::string on_cpus(const std::string& cpus) {
  return cpus.empty() ? " on all CPUs" : " on CPUs " + cpus;
}

// gloss -k, one case a row: help files indexed one an index (or all in
// one), in order on the path, some then edited; what it lists, in which
// order, and the line that says why, on any number of CPUs.
struct search_case {
  const char* what;
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<std::string> args;
  std::string out;
  std::string err = "";
  std::vector<std::pair<std::string, std::string>> edits = {};
  bool one_index = false;
};

const std::string x124(124, 'x'), x127(127, 'x');

// Help files whose topics lie at offsets that the others have too, read
// with other text there.
const std::string a_help =
    ": a1\nalpha text of the first file, the longest of them\n#\n\n: a2\nnothing here\n#\n\n"
    ": a3\nmore text at its end\n#\n\n";
const std::string b_help = ": b1\ntext b\n#\n\n: b2\nb text two\n";
const std::string c_help = ": c1\nnone\n#\n\n: c2\nthe text of c\n#\n\n: c3\ntext\n";
const std::string abc_text =
    "c3 - text\nb1 - text b\nb2 - b text two\nc2 - the text of c\na3 - more text at its end\n"
    "a1 - alpha text of the first file, the longest of them\n";

const search_case search_cases[] = {
    {"every word, ASCII case ignored",
     {{"a.hlp", ": seek\nSeeks far.\n\nMore text.\n#\n\n: open\nOpens far.\n"}},
     {"FAR", "more"},
     "seek - Seeks far.\n"},
    {"names that hold more of the words first",
     {{"a.hlp", ": cp\ncopy a file, file to file, copy.\n: copy_file_range\ncopy a file range\n"}},
     {"copy", "file"},
     "copy_file_range - copy a file range\ncp - copy a file, file to file, copy.\n"},
    {"a name equal to a word before one that holds it",
     {{"a.hlp", ": signals\nsignal signal signal\n: signal\nsignal handler text\n"}},
     {"signal", "handler"},
     "signal - signal handler text\n"},
    {"then more places per byte",
     {{"a.hlp", ": b1\nword and many other words here\n: b2\nword\n"}},
     {"word"},
     "b2 - word\nb1 - word and many other words here\n"},
    {"ties in name order", {{"a.hlp", ": b\nzz\n: a\nzz\n"}}, {"zz"}, "a - zz\nb - zz\n"},
    {"--sort=name",
     {{"a.hlp", ": b2\nword\n: b1\nword and more\n"}},
     {"--sort=name", "word"},
     "b1 - word and more\nb2 - word\n"},
    {"pieces joined across a left-out '#' piece",
     {{"a.hlp", ": j\n" + x124 + "foo#yyy\nbar here\n"}},
     {"foobar"},
     "j - ..." + std::string(58, 'x') + "foobar here\n"},
    {"a header after a 127-byte cut, its text its own",
     {{"a.hlp", ": first\n" + x127 + ":cut word\n"}},
     {"word"},
     "cut\n"},
    {"CR LF", {{"a.hlp", ": crlf\r\nline one\r\nword here\r\n"}}, {"word"}, "crlf - word here\n"},
    {"a NUL hides the rest of its piece and joins what follows",
     {{"a.hlp", ": beta\nBeta a NUL here\0 hidden\n continues.\n"s}},
     {"here continues"},
     "beta - Beta a NUL here continues.\n"},
    {"what a NUL hides is not found",
     {{"a.hlp", ": beta\nBeta a NUL here\0 hidden\n continues.\n"s}},
     {"hidden"},
     ""},
    {"only a topic's own text, up to the next header",
     {{"a.hlp", ": mid\n: inner\nInner text has pears.\n"}},
     {"pears"},
     "inner - Inner text has pears.\n"},
    {"a topic without text is its name alone", {{"a.hlp", ": lone word\n"}}, {"word"}, "lone\n"},
    {"the definition a lookup shows",
     {{"a.hlp", ": open\nOpens one.\n"}, {"b.hlp", ": open\nOpens two.\n"}},
     {"opens"},
     "open - Opens one.\n"},
    {"the next index when the first one's help file no longer defines it",
     {{"a.hlp", ": open\nOpens one.\n"}, {"b.hlp", ": open\nOpens two.\n"}},
     {"opens"},
     "open - Opens two.\n",
     "gloss: a.hlp has changed since it was indexed.\n",
     {{"a.hlp", ": other\nOpens nothing.\n"}}},
    {"several help files, an index each, of the same size",
     {{"h1.hlp", ":w1\nsome text here 1\n#\n\n"},
      {"h2.hlp", ":w2\nsome text here 2\n#\n\n"},
      {"h3.hlp", ":w3\nsome text here 3\n#\n\n"}},
     {"text"},
     "w1 - some text here 1\nw2 - some text here 2\nw3 - some text here 3\n"},
    {"several help files, an index each, of several topics and sizes",
     {{"a.hlp", a_help}, {"b.hlp", b_help}, {"c.hlp", c_help}},
     {"text"},
     abc_text},
    {"several help files in one index",
     {{"a.hlp", a_help}, {"b.hlp", b_help}, {"c.hlp", c_help}},
     {"text"},
     abc_text,
     "",
     {},
     true},
    {"a changed help file read as it is now",
     {{"a.hlp", ": mid\nMid.\n#\n\n: zeta\nZeta text mentions apples.\n"}},
     {"apples"},
     "mid - Mid has apples now.\nzeta - Zeta text mentions apples.\n",
     "gloss: a.hlp has changed since it was indexed.\n",
     {{"a.hlp", ": zeta\nZeta text mentions apples.\n#\n\n: mid\nMid has apples now.\n"}}},
};

class SearchCase : public testing::TestWithParam<search_case> {};

TEST_P(SearchCase, ListsWhatItShould) {
  const search_case& c = GetParam();
  scratch_dir dir;
  std::vector<std::string> args;
  std::vector<std::string> all{"-o", "all.idx"};
  for (const auto& [name, text] : c.files) {
    dir.write(name, text);
    all.push_back(name);
    if (c.one_index) continue;
    ASSERT_EQ(run_program(GLOSSBIND_PATH, {"-o", name + ".idx", name}, dir.path()).status, 0);
    args.insert(args.end(), {"-f", name + ".idx"});
  }
  if (c.one_index) {
    ASSERT_EQ(run_program(GLOSSBIND_PATH, all, dir.path()).status, 0);
    args.insert(args.end(), {"-f", "all.idx"});
  }
  for (const auto& [name, text] : c.edits) dir.write(name, text);
  args.push_back("-k");
  args.insert(args.end(), c.args.begin(), c.args.end());
  for (const std::string& cpus : cpu_lists())
    expect_run(gloss_on(cpus, args, dir.path()), c.out.empty() ? 1 : 0, c.out, c.err,
               c.what + on_cpus(cpus));
}

INSTANTIATE_TEST_SUITE_P(Searches, SearchCase, testing::ValuesIn(search_cases), case_name());

// Help files of different sizes, two in one index and one in another: a
// small one first, read whole, then ones of many chunks with topics at the
// same offsets, and more topics than one wave of lines. Searched on one
// CPU, on two and on all of them: the same lines in the same order, that
// of the rules (here: more places of the word per byte of text, then name
// order), every topic once with its own line, its words straddling chunk
// ends or not.
TEST(Gloss, SearchesTheSameOnAnyNumberOfCpus) {
  scratch_dir dir;
  const char* const help[] = {"h0.hlp", "h1.hlp", "h2.hlp"};
  std::string texts[3];
  struct expected_line {
    std::string name, line;
    std::size_t places, bytes;
  };
  std::vector<expected_line> expected;
  for (int i = 0; texts[0].size() + texts[1].size() + texts[2].size() < (std::size_t{12} << 20);
       ++i) {
    std::string name = "t" + std::to_string(i);
    std::string line = (i % 7 == 0 ? "a needle " : "hay ") +
                       std::string(static_cast<std::size_t>(i % 40), 'h') + " needle";
    // A few topics in the first file, two thirds of the others in the
    // second, a third in the third.
    texts[i < 5 ? 0 : i % 3 < 2 ? 1 : 2] += ": " + name + "\n" + line + "\n#\n\n";
    expected.push_back({name, line, i % 7 == 0 ? 2u : 1u, name.size() + line.size() + 2});
  }
  std::sort(expected.begin(), expected.end(), [](const expected_line& a, const expected_line& b) {
    if (a.places * b.bytes != b.places * a.bytes) return a.places * b.bytes > b.places * a.bytes;
    return a.name < b.name;
  });
  std::string listed;
  for (const expected_line& e : expected) listed += e.name + " - " + e.line + "\n";
  for (int f = 0; f < 3; ++f) dir.write(help[f], texts[f]);
  ASSERT_EQ(run_program(GLOSSBIND_PATH, {"-o", "one.idx", help[0], help[1]}, dir.path()).status, 0);
  ASSERT_EQ(run_program(GLOSSBIND_PATH, {"-o", "two.idx", help[2]}, dir.path()).status, 0);
  EXPECT_GT(expected.size(), std::size_t{200000});
  for (const std::string& cpus : cpu_lists()) {
    run_result run = gloss_on(cpus, {"-f", "one.idx", "-f", "two.idx", "-k", "needle"}, dir.path());
    EXPECT_EQ(run.status, 0) << on_cpus(cpus);
    EXPECT_EQ(run.err, "") << on_cpus(cpus);
    EXPECT_TRUE(run.out == listed) << "the lines differ from the rules' order" << on_cpus(cpus);
  }
}

// A help file that changed since it was indexed, with more topics of the
// word than are looked up at a time: a line put before the first, some
// topics gone (and found in the next index's file), some defined first
// without the word further up. Each name is listed where a lookup shows
// it, or not at all, on one CPU, on two and on all, with one notice.
TEST(Gloss, SearchesAChangedHelpFileOfManyTopicsAsALookupFinds) {
  scratch_dir dir;
  constexpr int topics = 150000;
  auto name_of = [](int i) {
    std::string digits = std::to_string(i);
    return "t" + std::string(6 - digits.size(), '0') + digits;
  };
  std::string indexed, early, now = "A new first line.\n", next, listed;
  for (int i = 0; i < topics; ++i) {
    std::string topic = ": " + name_of(i) + "\nthe needle of " + std::to_string(i) + "\n#\n\n";
    indexed += topic;
    if (i % 10 == 3) {  // gone here, defined in the next index
      now += ": gone" + std::to_string(i) + "\nthe needle gone\n#\n\n";
      next += ": " + name_of(i) + "\nthe needle next door\n#\n\n";
      listed += name_of(i) + " - the needle next door\n";
      continue;
    }
    now += topic;
    if (i % 10 == 7) {  // defined first without the word: not listed
      early += ": " + name_of(i) + "\nno match\n#\n\n";
      continue;
    }
    listed += name_of(i) + " - the needle of " + std::to_string(i) + "\n";
  }
  dir.write("a.hlp", indexed);
  dir.write("b.hlp", next);
  ASSERT_EQ(run_program(GLOSSBIND_PATH, {"-o", "a.idx", "a.hlp"}, dir.path()).status, 0);
  ASSERT_EQ(run_program(GLOSSBIND_PATH, {"-o", "b.idx", "b.hlp"}, dir.path()).status, 0);
  dir.write("a.hlp", early + now);
  for (const std::string& cpus : cpu_lists()) {
    run_result run =
        gloss_on(cpus, {"-f", "a.idx", "-f", "b.idx", "-k", "--sort=name", "needle"}, dir.path());
    EXPECT_EQ(run.status, 0) << on_cpus(cpus);
    EXPECT_EQ(run.err, "gloss: a.hlp has changed since it was indexed.\n") << on_cpus(cpus);
    EXPECT_TRUE(run.out == listed) << "other lines" << on_cpus(cpus);
  }
}

// A damaged index that holds each name three times: -k shows the first
// record's topic, as a lookup does, once, also where the records of a
// name are read by different threads, on any number of CPUs.
TEST(Gloss, SearchesAnIndexThatHoldsANameThriceAsALookupReadsIt) {
  scratch_dir dir;
  std::string help, listed;
  std::vector<raw_record> records;
  for (int i = 0; i < 3000; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "n%04d", i);
    for (const char* which : {"first", "second", "third"}) {
      records.push_back({name, 0, static_cast<std::int32_t>(help.size())});
      help += ": "s + name + "\n" + which + " needle " + std::to_string(i) + "\n#\n\n";
    }
    listed += name + " - first needle "s + std::to_string(i) + "\n";
  }
  dir.write("h.hlp", help);
  dir.write("h.idx", index_bytes({"h.hlp"}, records));
  for (const std::string& cpus : cpu_lists())
    expect_run(gloss_on(cpus, {"-f", "h.idx", "--sort=name", "-k", "needle"}, dir.path()), 0,
               listed, "", "each name thrice" + on_cpus(cpus));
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

// An environment in which only what a test gives counts: no index from the
// machine's own folders, and no language of the one who runs the tests.
std::vector<std::pair<std::string, std::string>> clean_env(
    const fs::path& dir, std::vector<std::pair<std::string, std::string>> given) {
  std::vector<std::pair<std::string, std::string>> env{
      {"GLOSSPATH", ""},
      {"HOME", (dir / "nowhere").string()},
      {"XDG_DATA_HOME", (dir / "nowhere").string()},
      {"XDG_DATA_DIRS", (dir / "nowhere").string()},
      {"LANGUAGE", ""},
      {"LC_ALL", ""},
      {"LC_MESSAGES", ""},
      {"LANG", ""}};
  env.insert(env.end(), given.begin(), given.end());  // setenv: the last one counts
  return env;
}

// gloss under timeout, so that a run that blocks fails instead of stalling.
run_result gloss_in_time(const fs::path& dir, const std::vector<std::string>& args,
                         std::vector<std::pair<std::string, std::string>> env) {
  std::vector<std::string> timed{"-k", "1", "20", GLOSS_PATH};
  timed.insert(timed.end(), args.begin(), args.end());
  return run_program("/usr/bin/timeout", timed, dir, {.env = clean_env(dir, std::move(env))});
}

// A good index, and behind or before it on the path the kinds of index
// whose records turn out bad: each is passed over, said once, and the good
// one answers, in every mode; named by -f it is an error.
class BadIndexes : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_.path() / "good");
    dir_.write("good/g.hlp", ": open\nOpens well.\n#\n\n: close\nCloses.\n#\n\n");
    ASSERT_EQ(run_program(GLOSSBIND_PATH, {"-o", "good.idx", "g.hlp"}, dir_.path() / "good").status,
              0);
    dir_.write("f.hlp", ": open\nOpens from a bad index.\n#\n\n: zonly\nOnly here.\n");
    dir_.write("far.idx", index_bytes({"f.hlp"}, {{"open", 1, 0}, {"zonly", -1, 27}}));
    dir_.write("negative.idx", index_bytes({"f.hlp"}, {{"open", 0, -8}, {"zonly", 0, -1}}));
    dir_.write("noslot.idx",
               index_bytes({std::string(256, 'x')}, {{"open", 0, 0}, {"zonly", 0, 27}}));
    dir_.write("lost.idx", index_bytes({"doc/p.hlp"}, {{"open", 0, 0}, {"zonly", 0, 27}}));
  }

  run_result gloss(const std::string& glosspath, const std::vector<std::string>& args) const {
    return gloss_in_time(dir_.path(), args, {{"GLOSSPATH", glosspath}});
  }

  scratch_dir dir_;
};

TEST_F(BadIndexes, AreSkippedWithOneWarningEach) {
  const std::pair<const char*, const char*> bad[] = {
      {"far.idx", "gloss: far.idx is no help index file"},
      {"negative.idx", "gloss: negative.idx is no help index file"},
      {"noslot.idx", "gloss: noslot.idx is no help index file"},
      {"lost.idx", "gloss: lost.idx names doc/p.hlp, found neither beside it nor here"},
  };
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err_after;  // what follows the warning
  } modes[] = {
      {{"open", "zonly", "open"},
       1,
       "open\nOpens well.\nopen\nOpens well.\n",
       "No help for zonly available.\n"},
      {{"-a", "open"}, 0, "open\nOpens well.\n"},
      {{"-l"}, 0, "close\nopen\n"},
      {{"-w", "open", "zonly"}, 1, "good/g.hlp:1\n", "No help for zonly available.\n"},
      {{"-k", "opens"}, 0, "open - Opens well.\n"},
  };
  for (const auto& [index, warning] : bad) {
    for (const std::string& path : {std::string(index) + ":good", "good:" + std::string(index)}) {
      for (const auto& [args, status, out, err_after] : modes) {
        run_result result = gloss(path, args);
        std::string what = path + " " + args[0];
        EXPECT_EQ(result.status, status) << what;
        EXPECT_EQ(result.out, out) << what;
        EXPECT_EQ(result.err, warning + "; skipped.\n"s + err_after) << what;
      }
    }
    run_result named = gloss("good", {"-f", index, "-f", "good/good.idx", "open"});
    EXPECT_EQ(named.status, 2) << index;
    EXPECT_EQ(named.out, "") << index;
    EXPECT_EQ(named.err, warning + ".\n"s) << index;
  }
}

// A help file is looked for beside its index, then in the current folder:
// an index whose help file is in neither is passed over, one that finds it
// here is not.
TEST_F(BadIndexes, FindsAHelpFileHereAsWellAsBeside) {
  fs::create_directories(dir_.path() / "doc");
  dir_.write("doc/p.hlp", ": open\nOpens from doc.\n#\n\n: zonly\nOnly in doc.\n");
  fs::create_directories(dir_.path() / "elsewhere");
  fs::rename(dir_.path() / "lost.idx", dir_.path() / "elsewhere/lost.idx");
  run_result result = gloss("elsewhere:good", {"open"});
  EXPECT_EQ(result.out, "open\nOpens from doc.\n");
  EXPECT_EQ(result.err, "");
  result = gloss_in_time(dir_.path() / "good", {"open"}, {{"GLOSSPATH", "../elsewhere:."}});
  EXPECT_EQ(result.out, "open\nOpens well.\n");
  EXPECT_EQ(result.err,
            "gloss: ../elsewhere/lost.idx names doc/p.hlp, found neither beside it nor here; "
            "skipped.\n");
}

// What is no regular file is skipped without opening it: a FIFO would block
// the open until a writer came, a device may never end. -f reads a pipe.
TEST(Gloss, SkipsWhatIsNoRegularFile) {
  scratch_dir dir;
  fs::create_directories(dir.path() / "folder");
  dir.write("folder/h.hlp", ": open\nOpens.\n");
  ASSERT_EQ(run_program(GLOSSBIND_PATH, {"-o", "good.idx", "h.hlp"}, dir.path() / "folder").status,
            0);
  ASSERT_EQ(::mkfifo((dir.path() / "folder/old.idx").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
  fs::create_directories(dir.path() / "folder/dir.idx");
  run_result result = gloss_in_time(dir.path(), {"open"}, {{"GLOSSPATH", "fifo:/dev/null:folder"}});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "open\nOpens.\n");
  EXPECT_EQ(result.err,
            "gloss: fifo is no regular file; skipped.\n"
            "gloss: /dev/null is no regular file; skipped.\n"
            "gloss: folder/dir.idx is no regular file; skipped.\n"
            "gloss: folder/old.idx is no regular file; skipped.\n");

  std::string piped = "cat good.idx | exec '" GLOSS_PATH "' -f /dev/stdin open";
  result = run_program("/bin/sh", {"-c", piped}, dir.path() / "folder");
  EXPECT_EQ(result.out, "open\nOpens.\n");
  EXPECT_EQ(result.status, 0);
}

// An index reached twice, through a folder and a file element or a link,
// is one index: -a shows its topic once, -w lists it once.
TEST(Gloss, UsesAnIndexFileOnce) {
  scratch_dir dir;
  fs::create_directories(dir.path() / "folder");
  dir.write("folder/h.hlp", ": open\nOpens.\n");
  ASSERT_EQ(run_program(GLOSSBIND_PATH, {"-o", "a.idx", "h.hlp"}, dir.path() / "folder").status, 0);
  fs::create_symlink("folder/a.idx", dir.path() / "link.idx");
  std::vector<std::pair<std::string, std::string>> env{
      {"GLOSSPATH", "folder:folder/a.idx:link.idx:./folder"}};
  run_result result = gloss_in_time(dir.path(), {"-a", "open"}, env);
  EXPECT_EQ(result.out, "open\nOpens.\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(gloss_in_time(dir.path(), {"-w"}, env).out, "folder/a.idx\n");
  result = gloss_in_time(dir.path(), {"-a", "-f", "folder/a.idx", "-f", "link.idx", "open"}, {});
  EXPECT_EQ(result.out, "open\nOpens.\n");
}

// No index at all is said in every mode, not taken for a word without help.
TEST(Gloss, SaysWhenThereIsNoIndex) {
  scratch_dir dir;
  fs::create_directories(dir.path() / "empty");
  dir.write("broken.idx", "HELQ");
  const std::vector<std::string> modes[] = {{"open"}, {"-a", "open"}, {"-k", "open"},
                                            {"-l"},   {"-w", "open"}, {"-w"}};
  for (const std::string& glosspath : {""s, "empty:nope"s, "broken.idx"s}) {
    for (const auto& args : modes) {
      run_result result = gloss_in_time(dir.path(), args, {{"GLOSSPATH", glosspath}});
      std::string what = glosspath + " " + args[0];
      EXPECT_EQ(result.status, 2) << what;
      EXPECT_EQ(result.out, "") << what;
      std::string warning =
          glosspath == "broken.idx" ? "gloss: File broken.idx: Unexpected end of file.\n" : "";
      EXPECT_EQ(result.err, warning + "gloss: no index found; set GLOSSPATH or use -f index.\n")
          << what;
    }
  }
}

// Thousands of indexes hold no descriptor each: under a limit of 1024 open
// files, 2000 of them all answer, in every mode, and under a limit of 16
// the lookups, -l and -w still do.
TEST(Gloss, ReadsMoreIndexesThanItMayOpenFiles) {
  constexpr int count = 2000;
  scratch_dir dir;
  fs::create_directories(dir.path() / "many");
  std::string help;
  std::vector<std::int32_t> offsets;
  for (int i = 0; i < count; ++i) {
    offsets.push_back(static_cast<std::int32_t>(help.size()));
    help += ": t" + std::to_string(i) + "\nText " + std::to_string(i) + ".\n#\n\n";
  }
  dir.write("many/h.hlp", help);
  std::string listed;
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "many/i%04d.idx", i);
    dir.write(name, index_bytes({"h.hlp"}, {{"t" + std::to_string(i), 0, offsets[i]}}));
    listed += name + "\n"s;
  }
  for (const char* limit : {"1024", "16"}) {
    auto limited = [&](std::vector<std::string> args) {
      std::string script = "ulimit -n "s + limit + " && exec '" GLOSS_PATH "' \"$@\"";
      args.insert(args.begin(), {"-c", script, "gloss"});
      return run_program("/bin/sh", args, dir.path(),
                         {.env = clean_env(dir.path(), {{"GLOSSPATH", "many"}})});
    };
    run_result result = limited({"t0", "t1999", "t1000"});
    EXPECT_EQ(result.out, "t0\nText 0.\nt1999\nText 1999.\nt1000\nText 1000.\n") << limit;
    EXPECT_EQ(result.err, "") << limit;
    EXPECT_EQ(result.status, 0) << limit;
    result = limited({"-l"});
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), count) << limit;
    EXPECT_EQ(result.err, "") << limit;
    result = limited({"-k", "text"});
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), count) << limit;
    EXPECT_EQ(result.err, "") << limit;
    EXPECT_EQ(limited({"-w"}).out, listed) << limit;
    EXPECT_EQ(limited({"-w", "t1500"}).out, "many/h.hlp:6001\n") << limit;
  }
}

// -k reads a help file at a time in each thread, and runs no more threads
// than the limit on open files leaves room for: 40 help files, an index
// each on the path or all in one index, are searched under a low limit on
// any number of CPUs as without one, and under the least limit at which a
// lookup answers, one file after the other.
TEST(Gloss, SearchesMoreHelpFilesThanItMayOpen) {
  scratch_dir dir;
  fs::create_directories(dir.path() / "one");
  fs::create_directories(dir.path() / "lk");
  std::vector<std::string> all{"-o", "one/all.idx"};
  for (int i = 1; i <= 40; ++i) {
    std::string name = "h" + std::to_string(i);
    dir.write("lk/" + name + ".hlp", ":w" + std::to_string(i) + "\nsome text here " +
                                         std::to_string(i) + "\n#\n\n" +
                                         std::string(static_cast<std::size_t>(i), '.') + "\n");
    ASSERT_EQ(
        run_program(GLOSSBIND_PATH, {"-o", name + ".idx", name + ".hlp"}, dir.path() / "lk").status,
        0);
    all.push_back("lk/" + name + ".hlp");
  }
  ASSERT_EQ(run_program(GLOSSBIND_PATH, all, dir.path()).status, 0);
  const run_options path{.env = clean_env(dir.path(), {{"GLOSSPATH", "lk"}})};
  // gloss with args under a limit of open files, on the CPUs of a list.
  auto limited = [&](int limit, const std::string& cpus, const std::vector<std::string>& args) {
    std::vector<std::string> line{"-c", "ulimit -n " + std::to_string(limit) + " && exec \"$@\"",
                                  "sh"};
    if (!cpus.empty()) line.insert(line.end(), {"/usr/bin/taskset", "-c", cpus});
    line.push_back(GLOSS_PATH);
    line.insert(line.end(), args.begin(), args.end());
    return run_program("/bin/sh", line, dir.path(), path);
  };
  const struct {
    const char* what;
    std::vector<std::string> first;  // the indexes
    int limit;                       // 0: the least at which a lookup answers
  } cases[] = {
      {"an index each on the path", {}, 16},
      {"an index each on the path", {}, 0},
      {"all in one index", {"-f", "one/all.idx"}, 12},
      {"all in one index", {"-f", "one/all.idx"}, 0},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lookup = c.first, search = c.first;
    lookup.push_back("w40");
    search.insert(search.end(), {"-k", "text"});
    int limit = c.limit;
    for (limit = c.limit == 0 ? 3 : limit; limit < 64; ++limit)
      if (c.limit != 0 || limited(limit, "", lookup).status == 0) break;
    run_result unlimited = run_program(GLOSS_PATH, search, dir.path(), path);
    ASSERT_EQ(unlimited.status, 0) << c.what;
    EXPECT_EQ(std::count(unlimited.out.begin(), unlimited.out.end(), '\n'), 40) << c.what;
    for (const std::string& cpus : cpu_lists())
      expect_run(limited(limit, cpus, search), 0, unlimited.out, "",
                 c.what + " under ulimit -n "s + std::to_string(limit) + on_cpus(cpus));
  }
}

// Threads cost address space (a stack, an arena of the allocator), and so
// gloss runs one under a limit of it: a limit that -k fits on one CPU is
// enough on any number of them, for the same lines. Under less, -k answers
// as without a limit or says that memory ran out, with status 2, but never
// ends by a signal.
TEST(Gloss, SearchesWithinALimitOfAddressSpaceOnAnyCpus) {
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "the sanitizer's shadow memory takes more than the limit";
#endif
#endif
  scratch_dir dir;
  std::string help;
  for (int i = 0; i < 200000; ++i)
    help += ": t" + std::to_string(i) + "\na needle " +
            std::string(static_cast<std::size_t>(i % 40), 'h') + " needle\n#\n\n";
  dir.write("h.hlp", help);
  ASSERT_EQ(run_program(GLOSSBIND_PATH, {"-o", "h.idx", "h.hlp"}, dir.path()).status, 0);
  const std::vector<std::string> search{"-f", "h.idx", "-k", "needle"};
  run_result unlimited = run_program(GLOSS_PATH, search, dir.path());
  ASSERT_EQ(unlimited.status, 0);
  const std::string one_cpu = cpu_lists().size() > 1 ? "0" : "";
  const std::size_t least = least_address_space(one_cpu, GLOSS_PATH, search, dir.path(), 0);
  ASSERT_NE(least, 0u);
  // A little more than one CPU needs is far less than an arena more.
  const struct {
    std::size_t kib;
    bool answers;  // else it may also say that memory ran out
  } limits[] = {{least + 8192, true}, {2 * least, true}, {least / 2, false}, {least - 2048, false}};
  for (const auto& limit : limits) {
    for (const std::string& cpus : cpu_lists()) {
      std::string what = "under ulimit -v " + std::to_string(limit.kib) + on_cpus(cpus) +
                         " (one CPU needs " + std::to_string(least) + ")";
      run_result run =
          run_limited("-v " + std::to_string(limit.kib), cpus, GLOSS_PATH, search, dir.path());
      if (run.status == 0 || limit.answers) {
        EXPECT_EQ(run.status, 0) << what;
        EXPECT_TRUE(run.out == unlimited.out) << what;
        EXPECT_EQ(run.err, "") << what;
      } else {
        EXPECT_EQ(run.status, 2) << what;
        EXPECT_EQ(run.err, "gloss: Cannot allocate memory.\n") << what;
      }
    }
  }
}

// Help in the reader's language: in every folder of the path, the indexes
// of a language subfolder come first, the most wanted language first, and
// the folder's own (English) indexes after them.
class Languages : public testing::Test {
 protected:
  void SetUp() override {
    build("help", ": open\nOpens.\n#\n\n: close\nCloses.\n#\n\n: quit\nQuits.\n");
    build("help/de", ": open\nÖffnet.\n#\n\n: close\nSchließt.\n");
    build("help/de_AT", ": close\nSchließt in Österreich.\n");
    build("help/fr", ": open\nOuvre.\n");
  }

  void build(const std::string& folder, const std::string& text) {
    fs::create_directories(dir_.path() / folder);
    dir_.write(folder + "/app.hlp", text);
    ASSERT_EQ(
        run_program(GLOSSBIND_PATH, {"-o", "app.idx", "app.hlp"}, dir_.path() / folder).status, 0);
  }

  scratch_dir dir_;
};

TEST_F(Languages, ComeFirstInEveryFolder) {
  const std::string english = "open\nOpens.\nclose\nCloses.\nquit\nQuits.\n";
  const std::string german = "open\nÖffnet.\nclose\nSchließt.\nquit\nQuits.\n";
  const std::string austrian = "open\nÖffnet.\nclose\nSchließt in Österreich.\nquit\nQuits.\n";
  const std::string french = "open\nOuvre.\nclose\nCloses.\nquit\nQuits.\n";
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> env;
    std::string out;
  } cases[] = {
      {"no language", {}, english},
      {"ll_CC.codeset gives ll_CC, then ll", {{"LANG", "de_AT.UTF-8"}}, austrian},
      {"a modifier goes too", {{"LANG", "de_DE.UTF-8@euro"}}, german},
      {"ll alone", {{"LANG", "de"}}, german},
      {"LANGUAGE comes before the locale, element by element",
       {{"LANGUAGE", "fr:de_AT"}, {"LANG", "de_AT.UTF-8"}},
       "open\nOuvre.\nclose\nSchließt in Österreich.\nquit\nQuits.\n"},
      {"LC_ALL before LC_MESSAGES and LANG",
       {{"LC_ALL", "fr_FR.UTF-8"}, {"LC_MESSAGES", "de"}, {"LANG", "de"}},
       french},
      {"LC_MESSAGES before LANG", {{"LC_MESSAGES", "de_AT"}, {"LANG", "fr"}}, austrian},
      {"C gives none", {{"LC_ALL", "C"}, {"LANG", "de"}}, english},
      {"C.UTF-8 gives none", {{"LANG", "C.UTF-8"}}, english},
      {"POSIX gives none", {{"LANG", "POSIX"}}, english},
      {"a language that would name another folder is none",
       {{"LANGUAGE", "x/../fr:../de"}},
       english},
  };
  for (const auto& [what, env, out] : cases) {
    for (const auto& where : std::vector<std::pair<std::string, std::string>>{
             {"GLOSSPATH", "help"}, {"XDG_DATA_HOME", dir_.path().string()}}) {
      // The default folder is $XDG_DATA_HOME/gloss.
      if (where.first == "XDG_DATA_HOME")
        fs::create_directory_symlink("help", dir_.path() / "gloss");
      auto run_env = env;
      run_env.push_back(where);
      run_result result = gloss_in_time(dir_.path(), {"open", "close", "quit"}, run_env);
      EXPECT_EQ(result.out, out) << what << " in " << where.first;
      EXPECT_EQ(result.err, "") << what << " in " << where.first;
      fs::remove(dir_.path() / "gloss");
    }
  }
}

// -w alone shows the order; suggestions come from every index on the path.
TEST_F(Languages, ShowTheirOrderAndOfferFromAll) {
  std::vector<std::pair<std::string, std::string>> env{{"GLOSSPATH", "help"},
                                                       {"LANG", "de_AT.UTF-8"}};
  EXPECT_EQ(gloss_in_time(dir_.path(), {"-w"}, env).out,
            "help/de_AT/app.idx\nhelp/de/app.idx\nhelp/app.idx\n");
  run_result result = gloss_in_time(dir_.path(), {"quitt", "clos"}, env);
  EXPECT_EQ(result.err,
            "No help for quitt available.\nDid you mean: quit?\n"
            "No help for clos available.\nDid you mean: close?\n");
  EXPECT_EQ(gloss_in_time(dir_.path(), {"-l"}, env).out, "close\nopen\nquit\n");
}

}  // namespace
