// The library's functions through its C header, each with a table of cases
// on the fixtures the programs are tested with: damaged indexes, missing
// and changed help files, a FIFO, an empty index.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "case_name.h"
#include "gloss.h"
#include "index_bytes.h"
#include "library_fixture.h"
#include "run_program.h"

namespace {

namespace fs = std::filesystem;

// Every index of the fixture: see library_fixture.h.
class Library : public ::testing::Test {
 protected:
  library_fixture fixture;
};

struct open_case {
  const char* what;
  std::vector<std::string> indexes;
  int status;
  std::string message{};  // its start, the folder shown as DIR
};

const open_case open_cases[] = {
    {"one index", {"one/lib.idx"}, GLOSS_OK},
    {"two indexes", {"one/lib.idx", "two/b.idx"}, GLOSS_OK},
    {"an empty index", {"empty.idx"}, GLOSS_OK},
    {"a missing index",
     {"one/lib.idx", "none.idx"},
     GLOSS_EIO,
     "File DIR/none.idx: No such file or directory"},
    {"no index magic", {"bad/magic.idx"}, GLOSS_EFORMAT, "DIR/bad/magic.idx is no help index file"},
    {"a cut index", {"bad/cut.idx"}, GLOSS_EFORMAT, "File DIR/bad/cut.idx: Unexpected end of file"},
    {"a folder", {"one"}, GLOSS_EINVAL, "DIR/one is no regular file"},
    {"a FIFO", {"fifo"}, GLOSS_EINVAL, "DIR/fifo is no regular file"},
};

class OpenCase : public Library, public ::testing::WithParamInterface<open_case> {};

TEST_P(OpenCase, GivesItsStatus) {
  const open_case& c = GetParam();
  std::vector<std::string> paths;
  for (const std::string& index : c.indexes) paths.push_back(fixture.at(index));
  std::vector<const char*> pointers;
  for (const std::string& path : paths) pointers.push_back(path.c_str());
  gloss* g = nullptr;
  errno = 0;
  int status = gloss_open(pointers.data(), pointers.size(), nullptr, 0, &g);
  EXPECT_EQ(status, c.status);
  if (status == GLOSS_EIO) {
    EXPECT_EQ(errno, ENOENT);
  }
  EXPECT_EQ(g == nullptr, status != GLOSS_OK);
  if (status != GLOSS_OK) {
    EXPECT_EQ(fixture.shown(gloss_message(nullptr)), c.message);
  }
  gloss_close(g);
}

INSTANTIATE_TEST_SUITE_P(Indexes, OpenCase, ::testing::ValuesIn(open_cases), case_name());

// The index path: GLOSSPATH and the language rules, bad indexes skipped.
struct path_case {
  const char* what;
  std::string glosspath;  // elements under the fixture's folder
  const char* lang;
  std::string app;  // empty: gloss_open of the path
  int status;
  std::vector<std::string> open_gives{};  // lookups of "open": name@index
};

const path_case path_cases[] = {
    {"the path in order", "one:two", nullptr, "", GLOSS_OK, {"open@one/lib.idx", "open@two/b.idx"}},
    {"a damaged index is skipped", "bad:two", nullptr, "", GLOSS_OK, {"open@two/b.idx"}},
    {"only damaged indexes", "bad", nullptr, "", GLOSS_EFORMAT},
    {"a record that names no file is passed over",
     "damaged:two",
     nullptr,
     "",
     GLOSS_OK,
     {"open@two/b.idx"}},
    {"a missing help file is passed over",
     "missing:two",
     nullptr,
     "",
     GLOSS_OK,
     {"open@two/b.idx"}},
    {"a FIFO on the path is passed over", "fifo:one", nullptr, "", GLOSS_OK, {"open@one/lib.idx"}},
    {"no index", "nowhere", nullptr, "", GLOSS_NOT_FOUND},
    {"a language first",
     "lang",
     "de_AT.UTF-8",
     "",
     GLOSS_OK,
     {"open@lang/de/de.idx", "open@lang/en.idx"}},
    {"no language", "lang", "C", "", GLOSS_OK, {"open@lang/en.idx"}},
    {"an application's own index", "one:two:lang", nullptr, "b", GLOSS_OK, {"open@two/b.idx"}},
    {"an application in its language", "lang", "de", "de", GLOSS_OK, {"open@lang/de/de.idx"}},
    {"an application without help", "one:two", nullptr, "calc", GLOSS_NOT_FOUND},
};

class PathCase : public Library, public ::testing::WithParamInterface<path_case> {};

TEST_P(PathCase, OpensWhatThePathHolds) {
  const path_case& c = GetParam();
  scoped_env path("GLOSSPATH", fixture.path_of(c.glosspath));
  gloss* g = nullptr;
  int status = c.app.empty() ? gloss_open(nullptr, 0, c.lang, 0, &g)
                             : gloss_open_app(c.app.c_str(), c.lang, 0, &g);
  ASSERT_EQ(status, c.status) << gloss_message(nullptr);
  if (status != GLOSS_OK) {
    EXPECT_NE(std::string(gloss_message(nullptr)), "");
    return;
  }
  EXPECT_EQ(fixture.lookup(g, "open", GLOSS_ALL).places, c.open_gives);
  gloss_close(g);
}

INSTANTIATE_TEST_SUITE_P(Paths, PathCase, ::testing::ValuesIn(path_cases), case_name());

struct lookup_case {
  const char* what;
  std::vector<std::string> indexes;
  std::string word;
  unsigned flags;
  int status;
  std::vector<std::string> topics{};  // name@index:line, then the text
  std::string message{};
};

const std::vector<std::string> both = {"one/lib.idx", "two/b.idx"};

const lookup_case lookup_cases[] = {
    {"the first index that has it",
     both,
     "open",
     0,
     GLOSS_OK,
     {"open@one/lib.idx:1\nOpens one.\n"}},
    {"every index",
     both,
     "open",
     GLOSS_ALL,
     GLOSS_OK,
     {"open@one/lib.idx:1\nOpens one.\n", "open@two/b.idx:1\nOpens two.\n"}},
    {"case ignored",
     both,
     "OPEN",
     GLOSS_ICASE,
     GLOSS_OK,
     {"Open@one/lib.idx:9\nUpper.\n", "open@one/lib.idx:1\nOpens one.\n"}},
    {"case kept", both, "OPEN", 0, GLOSS_NOT_FOUND, {}, "no help for OPEN"},
    {"the display rules",
     both,
     "seek",
     0,
     GLOSS_OK,
     {"seek@two/b.idx:5\nSeeks far.\n\nMore text.\n"}},
    {"a word with a glob", both, "*", 0, GLOSS_NOT_FOUND, {}, "no help for *"},
    {"a word with a command", both, "$(x)", 0, GLOSS_NOT_FOUND},
    {"names of any bytes", {"odd.idx"}, "'\"*$(x)", 0, GLOSS_OK, {"'\"*$(x)@odd.idx:1\nQuoted.\n"}},
    {"the empty word", both, "", 0, GLOSS_NOT_FOUND},
    {"an empty index", {"empty.idx"}, "open", 0, GLOSS_NOT_FOUND},
    {"a changed help file",
     {"changed/c.idx"},
     "moved",
     0,
     GLOSS_OK,
     {"moved@changed/c.idx:3\nMoved down.\n"}},
    {"a missing help file",
     {"missing/m.idx"},
     "open",
     0,
     GLOSS_EIO,
     {},
     "DIR/missing/m.idx names gone.hlp, found neither beside it nor here"},
    {"a record that names no file",
     {"damaged/record.idx"},
     "open",
     0,
     GLOSS_EFORMAT,
     {},
     "DIR/damaged/record.idx is no help index file"},
    {"unknown flags", both, "open", 8, GLOSS_EINVAL},
};

class LookupCase : public Library, public ::testing::WithParamInterface<lookup_case> {};

TEST_P(LookupCase, GivesTheTopics) {
  const lookup_case& c = GetParam();
  gloss* g = fixture.open(c.indexes);
  ASSERT_NE(g, nullptr);
  looked_up found = fixture.lookup(g, c.word.c_str(), c.flags | GLOSS_LINES);
  EXPECT_EQ(found.status, c.status);
  EXPECT_EQ(found.topics, c.topics);
  if (c.status == GLOSS_EIO) {
    EXPECT_EQ(found.error, ENOENT);
  }
  if (!c.message.empty()) {
    EXPECT_EQ(fixture.shown(gloss_message(g)), c.message);
  }
  gloss_close(g);
}

INSTANTIATE_TEST_SUITE_P(Words, LookupCase, ::testing::ValuesIn(lookup_cases), case_name());

struct search_case {
  const char* what;
  std::vector<std::string> indexes;
  std::vector<std::string> words;
  int status;
  std::vector<std::string> places{};  // name@index, best first
};

const search_case search_cases[] = {
    {"the topic a lookup shows", both, {"opens"}, GLOSS_OK, {"open@one/lib.idx"}},
    {"case ignored", both, {"MORE", "far"}, GLOSS_OK, {"seek@two/b.idx"}},
    {"a name that holds the word first", both, {"close"}, GLOSS_OK, {"close@one/lib.idx"}},
    {"more matches a byte first",
     both,
     {"e"},
     GLOSS_OK,
     {"seek@two/b.idx", "open@one/lib.idx", "Open@one/lib.idx", "close@one/lib.idx"}},
    {"every word", both, {"opens", "far"}, GLOSS_NOT_FOUND},
    {"words are data", both, {"*"}, GLOSS_NOT_FOUND},
    {"an empty index", {"empty.idx"}, {"open"}, GLOSS_NOT_FOUND},
    {"a changed help file", {"changed/c.idx"}, {"down"}, GLOSS_OK, {"moved@changed/c.idx"}},
    {"a missing help file", {"missing/m.idx"}, {"gone"}, GLOSS_EIO},
};

class SearchCase : public Library, public ::testing::WithParamInterface<search_case> {};

TEST_P(SearchCase, RanksAsGlossDoes) {
  const search_case& c = GetParam();
  gloss* g = fixture.open(c.indexes);
  ASSERT_NE(g, nullptr);
  for (unsigned flags : {0u, unsigned{GLOSS_SUMMARY}}) {
    looked_up found = fixture.search(g, c.words, flags);
    EXPECT_EQ(found.status, c.status) << gloss_message(g) << " flags " << flags;
    EXPECT_EQ(found.places, c.places) << "flags " << flags;
  }
  gloss_close(g);
}

INSTANTIATE_TEST_SUITE_P(Words, SearchCase, ::testing::ValuesIn(search_cases), case_name());

// The order is gloss -k's, which runs the same search.
TEST_F(Library, SearchRanksAsGlossKDoes) {
  const std::vector<std::string> indexes = {"one/lib.idx", "two/b.idx", "changed/c.idx"};
  gloss* g = fixture.open(indexes);
  for (const std::vector<std::string>& words :
       std::vector<std::vector<std::string>>{{"e"}, {"o"}, {"s", "e"}, {"open"}, {"down"}, {"t"}}) {
    std::vector<std::string> args;
    for (const std::string& index : indexes) args.insert(args.end(), {"-f", fixture.at(index)});
    args.insert(args.end(), {"--color=never", "-k"});
    args.insert(args.end(), words.begin(), words.end());
    run_result listed = run_program(GLOSS_PATH, args, fixture.at("."));
    std::string names;
    for (const std::string& place : fixture.search(g, words).places)
      names += place.substr(0, place.find('@')) + "\n";
    std::string gloss_names;
    for (std::size_t at = 0; at < listed.out.size();) {
      std::size_t end = listed.out.find('\n', at);
      gloss_names += listed.out.substr(at, listed.out.find_first_of(" \n", at) - at) + "\n";
      at = end + 1;
    }
    EXPECT_EQ(names, gloss_names) << words.front();
  }
  gloss_close(g);
}

// With GLOSS_SUMMARY a search gives the lines of gloss -k: the same
// topics in the same order, each with the line that gloss -k prints after
// its name and, with GLOSS_MARKS, the matches that it colours.
TEST_F(Library, SearchSummariesAreTheLinesOfGlossK) {
  const std::vector<std::string> indexes = {"one/lib.idx", "two/b.idx", "changed/c.idx"};
  gloss* g = fixture.open(indexes);
  ASSERT_NE(g, nullptr);
  struct summary_case {
    std::vector<std::string> words;
    unsigned order;  // 0 or GLOSS_NAME_ORDER
    const char* sort;
  };
  const summary_case cases[] = {{{"e"}, 0, "--sort=rank"},
                                {{"o"}, 0, "--sort=rank"},
                                {{"s", "e"}, 0, "--sort=rank"},
                                {{"down"}, 0, "--sort=rank"},
                                {{"e"}, GLOSS_NAME_ORDER, "--sort=name"},
                                {{"OPEN"}, GLOSS_NAME_ORDER, "--sort=name"}};
  for (const summary_case& c : cases) {
    for (bool marked : {false, true}) {
      std::vector<std::string> args;
      for (const std::string& index : indexes) args.insert(args.end(), {"-f", fixture.at(index)});
      args.insert(args.end(), {marked ? "--color=always" : "--color=never", c.sort, "-k"});
      args.insert(args.end(), c.words.begin(), c.words.end());
      run_result listed = run_program(GLOSS_PATH, args, fixture.at("."));

      std::vector<const char*> words;
      for (const std::string& word : c.words) words.push_back(word.c_str());
      unsigned flags = GLOSS_SUMMARY | c.order | (marked ? unsigned{GLOSS_MARKS} : 0u);
      gloss_iter* it = nullptr;
      ASSERT_EQ(gloss_search(g, words.data(), words.size(), flags, &it), GLOSS_OK);
      // The lines as gloss -k writes them, the escapes grep uses.
      std::string lines;
      gloss_topic topic;
      while (gloss_next(it, &topic) == GLOSS_OK) {
        std::string text(topic.text, topic.length);
        EXPECT_EQ(std::strlen(topic.text), topic.length);
        const std::size_t* places = nullptr;
        std::size_t count = gloss_marks(it, &places);
        EXPECT_EQ(count == 0, places == nullptr);
        if (!marked) {
          EXPECT_EQ(count, 0u);
        }
        lines += marked ? "\33[1m" + std::string(topic.name) + "\33[m" : std::string(topic.name);
        if (!text.empty()) lines += " - ";
        std::size_t shown = 0;
        for (std::size_t m = 0; m < count; ++m) {
          ASSERT_LE(places[2 * m] + places[2 * m + 1], text.size());
          ASSERT_GE(places[2 * m], shown);
          lines += text.substr(shown, places[2 * m] - shown) + "\33[01;31m" +
                   text.substr(places[2 * m], places[2 * m + 1]) + "\33[m";
          shown = places[2 * m] + places[2 * m + 1];
        }
        lines += text.substr(shown) + "\n";
      }
      gloss_iter_free(it);
      EXPECT_EQ(lines, listed.out) << c.words.front() << " " << c.sort << " marked " << marked;
    }
  }
  // No marks from a search without them, nor from a null iterator.
  const char* word = "e";
  gloss_iter* it = nullptr;
  ASSERT_EQ(gloss_search(g, &word, 1, GLOSS_SUMMARY, &it), GLOSS_OK);
  gloss_topic topic;
  const std::size_t* places = &topic.length;
  ASSERT_EQ(gloss_next(it, &topic), GLOSS_OK);
  EXPECT_EQ(gloss_marks(it, &places), 0u);
  EXPECT_EQ(places, nullptr);
  gloss_iter_free(it);
  places = &topic.length;
  EXPECT_EQ(gloss_marks(nullptr, &places), 0u);
  EXPECT_EQ(places, nullptr);
  gloss_close(g);
}

// The texts that a search gives are those that a lookup gives.
TEST_F(Library, SearchGivesTheTextsOfLookups) {
  gloss* g = fixture.open(both);
  looked_up searched = fixture.search(g, {"e"});
  ASSERT_FALSE(searched.topics.empty());
  for (std::size_t i = 0; i < searched.topics.size(); ++i) {
    std::string name = searched.places[i].substr(0, searched.places[i].find('@'));
    EXPECT_EQ(fixture.lookup(g, name.c_str(), 0).topics.front(), searched.topics[i]);
  }
  gloss_close(g);
}

struct names_case {
  const char* what;
  std::vector<std::string> indexes;
  std::string word;  // a prefix, or the word to suggest for
  int status;
  std::vector<std::string> names{};
  std::size_t most = 0;  // for a suggestion; 0 is gloss_names
};

const names_case names_cases[] = {
    {"every name once, in order", both, "", GLOSS_OK, {"Open", "close", "open", "seek"}},
    {"by prefix", both, "o", GLOSS_OK, {"open"}},
    {"no name with the prefix", both, "x", GLOSS_NOT_FOUND},
    {"a prefix beyond every name", both, "\xff", GLOSS_NOT_FOUND},
    {"no names in an empty index", {"empty.idx"}, "", GLOSS_NOT_FOUND},
    {"a help file not found", {"missing/m.idx", "two/b.idx"}, "", GLOSS_EIO},
};

const names_case suggest_cases[] = {
    {"a misspelt word", both, "opne", GLOSS_OK, {"open"}, 5},
    {"case first", both, "OPEN", GLOSS_OK, {"Open", "open"}, 5},
    {"at most max", both, "OPEN", GLOSS_OK, {"Open"}, 1},
    {"nothing like it", both, "zzzzzz", GLOSS_NOT_FOUND, {}, 5},
    {"an empty index", {"empty.idx"}, "open", GLOSS_NOT_FOUND, {}, 5},
    {"a help file not found", {"missing/m.idx"}, "opne", GLOSS_EIO, {}, 5},
};

class NamesCase : public Library, public ::testing::WithParamInterface<names_case> {};

TEST_P(NamesCase, GivesTheNames) {
  const names_case& c = GetParam();
  gloss* g = fixture.open(c.indexes);
  ASSERT_NE(g, nullptr);
  named found =
      c.most == 0 ? fixture.names(g, c.word.c_str()) : fixture.suggest(g, c.word.c_str(), c.most);
  EXPECT_EQ(found.status, c.status) << gloss_message(g);
  EXPECT_EQ(found.names, c.names);
  gloss_close(g);
}

INSTANTIATE_TEST_SUITE_P(Names, NamesCase, ::testing::ValuesIn(names_cases), case_name());
INSTANTIATE_TEST_SUITE_P(Suggestions, NamesCase, ::testing::ValuesIn(suggest_cases), case_name());

// Max 0 asks for nothing, which is no error.
TEST_F(Library, SuggestsNothingForMaxZero) {
  gloss* g = fixture.open(both);
  EXPECT_EQ(fixture.suggest(g, "opne", 0).status, GLOSS_NOT_FOUND);
  gloss_close(g);
}

// On the path, an index whose help file is gone is passed over, and a word
// that only it has is the status of that.
TEST_F(Library, SaysWhyThePathPassesAWordOver) {
  scoped_env path("GLOSSPATH", fixture.at("missing") + ":" + fixture.at("two"));
  gloss* g = nullptr;
  ASSERT_EQ(gloss_open(nullptr, 0, "C", 0, &g), GLOSS_OK);
  EXPECT_EQ(fixture.lookup(g, "open", 0).places, std::vector<std::string>{"open@two/b.idx"});
  EXPECT_EQ(fixture.names(g, "").names, (std::vector<std::string>{"open", "seek"}));
  fs::remove(fixture.at("two/b.hlp"));
  looked_up gone = fixture.lookup(g, "seek", 0);
  EXPECT_EQ(gone.status, GLOSS_EIO);
  EXPECT_EQ(gone.error, ENOENT);
  EXPECT_EQ(fixture.shown(gloss_message(g)), "File DIR/two/b.hlp: No such file or directory");
  gloss_close(g);
  ASSERT_EQ(gloss_open(nullptr, 0, "C", 0, &g), GLOSS_OK);
  looked_up passed = fixture.lookup(g, "seek", 0);
  EXPECT_EQ(passed.status, GLOSS_EIO);
  EXPECT_EQ(passed.error, ENOENT);
  EXPECT_EQ(fixture.shown(gloss_message(g)),
            "DIR/two/b.idx names b.hlp, found neither beside it nor here");
  gloss_close(g);
}

// The line costs a read of the help file up to the topic: it is asked for.
TEST_F(Library, GivesTheLineWhenAskedFor) {
  gloss* g = fixture.open(both);
  EXPECT_EQ(fixture.lookup(g, "seek", 0).topics,
            std::vector<std::string>{"seek@two/b.idx:0\nSeeks far.\n\nMore text.\n"});
  EXPECT_EQ(fixture.lookup(g, "seek", GLOSS_LINES).topics,
            std::vector<std::string>{"seek@two/b.idx:5\nSeeks far.\n\nMore text.\n"});
  gloss_iter* it = nullptr;
  const char* word = "seek";
  ASSERT_EQ(gloss_search(g, &word, 1, GLOSS_LINES, &it), GLOSS_OK);
  gloss_topic topic;
  ASSERT_EQ(gloss_next(it, &topic), GLOSS_OK);
  EXPECT_EQ(topic.line, 5);
  gloss_iter_free(it);
  gloss_close(g);
}

// A help file that goes after the lookup is a status of the read, the
// iterator going on to the next topic.
TEST_F(Library, NextSaysWhatItCannotRead) {
  gloss* g = fixture.open(both);
  gloss_iter* it = nullptr;
  ASSERT_EQ(gloss_lookup(g, "open", GLOSS_ALL, &it), GLOSS_OK);
  fs::remove(fixture.at("one/a.hlp"));
  gloss_topic topic;
  errno = 0;
  EXPECT_EQ(gloss_next(it, &topic), GLOSS_EIO);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(fixture.shown(gloss_message(g)), "File DIR/one/a.hlp: No such file or directory");
  ASSERT_EQ(gloss_next(it, &topic), GLOSS_OK);
  EXPECT_EQ(std::string(topic.text, topic.length), "open\nOpens two.\n");
  EXPECT_EQ(gloss_next(it, &topic), GLOSS_NOT_FOUND);
  EXPECT_EQ(gloss_next(it, &topic), GLOSS_NOT_FOUND);
  gloss_iter_free(it);
  gloss_close(g);
}

// A search's lines come a wave at a time, each read from the help file as
// it is made, on other threads: a help file that goes meanwhile is the
// status of the gloss_next that reaches the wave, with the read's message,
// after every line of the waves read before. The lines here are as long as
// a summary line is, each with as many marks as it can hold, so that the
// waves are many.
TEST(LibrarySearch, SaysAHelpFileThatGoesWhileItsLinesAreGiven) {
  scratch_dir dir;
  constexpr int topics = 160000;
  std::string line;
  for (int i = 0; i < 36; ++i) line += i == 0 ? "e" : " e";
  std::string text;
  for (int i = 0; i < topics; ++i) text += ": t" + std::to_string(i) + "\n" + line + "\n#\n\n";
  dir.write("h.hlp", text);
  ASSERT_EQ(run_program(GLOSSBIND_PATH, {"-o", "h.idx", "h.hlp"}, dir.path()).status, 0);
  const std::string index = (dir.path() / "h.idx").string();
  const char* indexes[] = {index.c_str()};
  gloss* g = nullptr;
  ASSERT_EQ(gloss_open(indexes, 1, "C", 0, &g), GLOSS_OK);
  const char* word = "e";
  gloss_iter* it = nullptr;
  ASSERT_EQ(gloss_search(g, &word, 1, GLOSS_SUMMARY | GLOSS_MARKS, &it), GLOSS_OK);
  fs::remove(dir.path() / "h.hlp");
  gloss_topic topic;
  int given = 0, status;
  while ((status = gloss_next(it, &topic)) == GLOSS_OK) {
    ASSERT_EQ(std::string(topic.text, topic.length), line);
    const std::size_t* places = nullptr;
    ASSERT_EQ(gloss_marks(it, &places), 36u);
    ++given;
  }
  int error = errno;
  EXPECT_EQ(status, GLOSS_EIO);
  EXPECT_EQ(error, ENOENT);
  EXPECT_EQ(gloss_message(g),
            "File " + (dir.path() / "h.hlp").string() + ": No such file or directory");
  EXPECT_GT(given, 0);
  EXPECT_LT(given, topics);
  gloss_iter_free(it);
  gloss_close(g);
}

// The records and file tables of indexes, as they stand: what a lister of
// one index shows, its help files found or not.
struct listing_case {
  const char* what;
  std::vector<std::string> indexes;
  const char* prefix;  // gloss_records; null: gloss_files
  int status;
  std::vector<std::string> listed{};  // "name@index:help file", "index:help file"
};

const listing_case listing_cases[] = {
    {"every record, index by index",
     both,
     "",
     GLOSS_OK,
     {"Open@one/lib.idx:a.hlp", "close@one/lib.idx:a.hlp", "open@one/lib.idx:a.hlp",
      "open@two/b.idx:b.hlp", "seek@two/b.idx:b.hlp"}},
    {"a name two indexes hold comes twice",
     both,
     "o",
     GLOSS_OK,
     {"open@one/lib.idx:a.hlp", "open@two/b.idx:b.hlp"}},
    {"no name with the prefix", both, "x", GLOSS_NOT_FOUND},
    {"no records in an empty index", {"empty.idx"}, "", GLOSS_NOT_FOUND},
    {"a help file not found is listed",
     {"missing/m.idx"},
     "",
     GLOSS_OK,
     {"open@missing/m.idx:gone.hlp"}},
    {"a file number that names no file",
     {"damaged/record.idx"},
     "",
     GLOSS_OK,
     {"open@damaged/record.idx:(null)"}},
    {"the files, index by index",
     both,
     nullptr,
     GLOSS_OK,
     {"one/lib.idx:a.hlp", "two/b.idx:b.hlp"}},
    {"a file as stored, not as found",
     {"damaged/record.idx"},
     nullptr,
     GLOSS_OK,
     {"damaged/record.idx:../one/a.hlp"}},
    {"no files in an empty index", {"empty.idx"}, nullptr, GLOSS_NOT_FOUND},
    {"a slot without its NUL", {"slot/slot.idx"}, nullptr, GLOSS_EFORMAT},
};

class ListingCase : public Library, public ::testing::WithParamInterface<listing_case> {};

// Each on a handle of the indexes alone and on one that reads their help.
TEST_P(ListingCase, ListsTheIndexesAsTheyStand) {
  const listing_case& c = GetParam();
  for (unsigned flags : {unsigned{GLOSS_INDEX_ONLY}, 0u}) {
    gloss* g = fixture.open(c.indexes, flags);
    ASSERT_NE(g, nullptr) << flags;
    named found = c.prefix != nullptr ? fixture.records(g, c.prefix) : fixture.files(g);
    EXPECT_EQ(found.status, c.status) << flags << " " << gloss_message(g);
    EXPECT_EQ(found.names, c.listed) << flags;
    if (c.status == GLOSS_EFORMAT) {
      EXPECT_EQ(fixture.shown(gloss_message(g)), "DIR/slot/slot.idx is no help index file");
    }
    gloss_close(g);
  }
}

INSTANTIATE_TEST_SUITE_P(Indexes, ListingCase, ::testing::ValuesIn(listing_cases), case_name());

// Records of many reads and help files: 2500 records, which the walk reads
// a batch at a time, name files first met in mid-batch, no file at all,
// or hold a name field without its NUL; a second index follows. Every
// record comes once, in order, with its own name, index and help file.
class LongListing : public Library {
 protected:
  void SetUp() override {
    std::vector<raw_record> records;
    for (int i = 0; i < 2500; ++i) {
      char name[8];
      std::snprintf(name, sizeof name, "n%05d", i);
      std::int32_t file = i < 700 ? 0 : i < 1500 ? (i % 2) : (i % 3);
      if (i % 97 == 5) file = 7;  // names no file
      std::string field = i == 1100 ? name + std::string(40, 'x') : name;
      records.push_back({field, file, 0});
      std::string help = file == 7 ? "(null)" : "f" + std::to_string(file) + ".hlp";
      listed.push_back(field.substr(0, 32) + "@long/l.idx:" + help);
    }
    fs::create_directories(fixture.at("long"));
    std::ofstream(fixture.at("long/l.idx"), std::ios::binary)
        << index_bytes({"f0.hlp", "f1.hlp", "f2.hlp"}, records);
  }
  std::vector<std::string> listed;  // of long/l.idx
};

TEST_F(LongListing, GivesEveryRecordOnce) {
  gloss* g = fixture.open({"long/l.idx", "two/b.idx"}, GLOSS_INDEX_ONLY);
  ASSERT_NE(g, nullptr);
  std::vector<std::string> all = listed;
  all.insert(all.end(), {"open@two/b.idx:b.hlp", "seek@two/b.idx:b.hlp"});
  const struct {
    const char* prefix;
    std::vector<std::string> listed;
  } cases[] = {
      {"", all},
      {"n01", {listed.begin() + 1000, listed.begin() + 2000}},  // across a read
      {"n024", {listed.begin() + 2400, listed.end()}},          // up to the index's end
  };
  for (const auto& c : cases) {
    named found = fixture.records(g, c.prefix);
    EXPECT_EQ(found.status, GLOSS_OK) << c.prefix;
    EXPECT_TRUE(found.names == c.listed) << c.prefix;
  }
  gloss_close(g);
}

// A help file's path is read from the index when a record first names it:
// a read that fails then fails the call of that record, those before it
// given, and the walk goes on.
TEST_F(LongListing, FailsAtTheRecordWhosePathItCannotRead) {
  gloss* g = fixture.open({"long/l.idx"}, GLOSS_INDEX_ONLY);
  ASSERT_NE(g, nullptr);
  gloss_iter* it = nullptr;
  ASSERT_EQ(gloss_records(g, "", &it), GLOSS_OK);
  // Down to the header: the first batch of records is read already, the
  // path of f1.hlp, first named by record 701, not.
  ASSERT_EQ(::truncate(fixture.at("long/l.idx").c_str(), 12), 0);
  gloss_topic topic;
  int given = 0, status;
  while ((status = gloss_next(it, &topic)) == GLOSS_OK) ++given;
  EXPECT_EQ(given, 701);
  EXPECT_EQ(status, GLOSS_EFORMAT);
  EXPECT_EQ(fixture.shown(gloss_message(g)), "File DIR/long/l.idx: Unexpected end of file");
  gloss_iter_free(it);
  gloss_close(g);
}

// A handle of the indexes alone has no help to read, nor names to merge.
TEST_F(Library, IndexesAloneServeOnlyTheirListings) {
  gloss* g = fixture.open({"missing/m.idx"}, GLOSS_INDEX_ONLY);
  ASSERT_NE(g, nullptr);
  gloss_iter* it = nullptr;
  const char* word = "open";
  const int refused[] = {
      gloss_lookup(g, word, 0, &it),
      gloss_suggest(g, word, 5, &it),
      gloss_search(g, &word, 1, 0, &it),
      gloss_names(g, "", &it),
  };
  for (std::size_t i = 0; i < std::size(refused); ++i) EXPECT_EQ(refused[i], GLOSS_EINVAL) << i;
  EXPECT_EQ(it, nullptr);
  EXPECT_EQ(std::string(gloss_message(g)), "gloss_names: the handle holds the indexes alone");
  gloss_close(g);
}

// An index named may be a pipe when the caller says so, as gloss -f
// /dev/stdin reads one; without GLOSS_PIPES it is refused (open_cases).
TEST_F(Library, ReadsANamedPipeWhenAsked) {
  std::signal(SIGPIPE, SIG_IGN);  // a writer whose reader failed ends on EPIPE
  std::ifstream file(fixture.at("one/lib.idx"), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::string fifo = fixture.at("fifo");
  std::thread writer([&] {
    int fd = ::open(fifo.c_str(), O_WRONLY);
    if (fd < 0) return;
    EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
  });
  const char* named = fifo.c_str();
  gloss* g = nullptr;
  int status = gloss_open(&named, 1, nullptr, GLOSS_PIPES, &g);
  if (status != GLOSS_OK) ::close(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK));  // frees the writer
  writer.join();
  ASSERT_EQ(status, GLOSS_OK) << gloss_message(nullptr);
  EXPECT_EQ(fixture.records(g, "").names,
            (std::vector<std::string>{"Open@fifo:a.hlp", "close@fifo:a.hlp", "open@fifo:a.hlp"}));
  gloss_close(g);
}

// A receiver of warnings (gloss_on_warning) that keeps them.
void keep_warning(const char* message, void* kept) {
  static_cast<std::vector<std::string>*>(kept)->push_back(message);
}

// Several words at once, each with its iterator, as gloss looks them up.
struct words_case {
  const char* what;
  std::vector<std::string> indexes;
  std::vector<std::string> words;
  unsigned flags;
  int status;
  std::vector<std::vector<std::string>> places;  // each word's: name@index
  std::vector<std::string> warnings{};
};

const words_case words_cases[] = {
    {"each word its topics",
     both,
     {"seek", "open"},
     0,
     GLOSS_OK,
     {{"seek@two/b.idx"}, {"open@one/lib.idx"}}},
    {"every index and case",
     both,
     {"OPEN"},
     GLOSS_ALL | GLOSS_ICASE,
     GLOSS_OK,
     {{"Open@one/lib.idx", "open@one/lib.idx", "open@two/b.idx"}}},
    {"a word without help",
     both,
     {"nope", "close"},
     0,
     GLOSS_NOT_FOUND,
     {{}, {"close@one/lib.idx"}}},
    {"a changed help file, said once for all the words",
     {"changed/c.idx"},
     {"moved", "moved"},
     0,
     GLOSS_OK,
     {{"moved@changed/c.idx"}, {"moved@changed/c.idx"}},
     {"DIR/changed/c.hlp has changed since it was indexed"}},
};

class WordsCase : public Library, public ::testing::WithParamInterface<words_case> {};

TEST_P(WordsCase, GivesEachWordItsTopics) {
  const words_case& c = GetParam();
  gloss* g = fixture.open(c.indexes);
  ASSERT_NE(g, nullptr);
  std::vector<std::string> kept;
  gloss_on_warning(keep_warning, &kept);
  auto [status, found] = fixture.lookup_words(g, c.words, c.flags);
  gloss_on_warning(nullptr, nullptr);
  EXPECT_EQ(status, c.status) << gloss_message(g);
  std::vector<std::vector<std::string>> places;
  for (const looked_up& word : found) places.push_back(word.places);
  EXPECT_EQ(places, c.places);
  for (std::string& warning : kept) warning = fixture.shown(warning);
  EXPECT_EQ(kept, c.warnings);
  // The text of each is that of a lookup of its own.
  for (std::size_t w = 0; w < c.words.size(); ++w)
    if (!found[w].topics.empty()) {
      EXPECT_EQ(found[w].topics, fixture.lookup(g, c.words[w].c_str(), c.flags).topics);
    }
  gloss_close(g);
}

INSTANTIATE_TEST_SUITE_P(Words, WordsCase, ::testing::ValuesIn(words_cases), case_name());

// The indexes in the order queries use them, on either kind of handle.
TEST_F(Library, GivesItsIndexesInOrder) {
  for (unsigned flags : {unsigned{GLOSS_INDEX_ONLY}, 0u}) {
    gloss* g = fixture.open({"two/b.idx", "one/lib.idx"}, flags);
    ASSERT_NE(g, nullptr);
    gloss_iter* it = nullptr;
    ASSERT_EQ(gloss_indexes(g, &it), GLOSS_OK);
    std::vector<std::string> indexes;
    gloss_topic topic;
    while (gloss_next(it, &topic) == GLOSS_OK) {
      EXPECT_EQ(topic.name, nullptr);
      indexes.push_back(fixture.shown(topic.index));
    }
    EXPECT_EQ(indexes, (std::vector<std::string>{"DIR/two/b.idx", "DIR/one/lib.idx"})) << flags;
    gloss_iter_free(it);
    gloss_close(g);
  }
}

// Warnings reach the thread's receiver as they arise, each once: an index
// that cannot be loaded at the open, a help file missing at the first
// lookup that meets it.
struct warning_case {
  const char* what;
  std::string glosspath;  // elements under the fixture's folder
  std::vector<std::string> at_open;
  std::vector<std::string> at_lookups{};
};

const warning_case warning_cases[] = {
    {"indexes that cannot be loaded",
     "bad:two",
     {"File DIR/bad/cut.idx: Unexpected end of file", "DIR/bad/magic.idx is no help index file"}},
    {"a FIFO on the path", "fifo:one", {"DIR/fifo is no regular file; skipped"}},
    {"a missing help file",
     "missing:two",
     {},
     {"DIR/missing/m.idx names gone.hlp, found neither beside it nor here; skipped"}},
    {"nothing to say", "one:two", {}},
};

class WarningCase : public Library, public ::testing::WithParamInterface<warning_case> {};

TEST_P(WarningCase, ReachesTheReceiver) {
  const warning_case& c = GetParam();
  scoped_env path("GLOSSPATH", fixture.path_of(c.glosspath));
  std::vector<std::string> kept;
  gloss_on_warning(keep_warning, &kept);
  gloss* g = nullptr;
  ASSERT_EQ(gloss_open(nullptr, 0, "C", 0, &g), GLOSS_OK);
  auto shown = [&] {
    std::vector<std::string> out;
    for (const std::string& warning : kept) out.push_back(fixture.shown(warning));
    kept.clear();
    return out;
  };
  EXPECT_EQ(shown(), c.at_open);
  fixture.lookup(g, "open", 0);
  fixture.lookup(g, "open", GLOSS_ALL);
  EXPECT_EQ(shown(), c.at_lookups);
  gloss_on_warning(nullptr, nullptr);
  gloss_close(g);
  ASSERT_EQ(gloss_open(nullptr, 0, "C", 0, &g), GLOSS_OK);
  fixture.lookup(g, "open", 0);
  EXPECT_EQ(kept, std::vector<std::string>{}) << "after the receiver is taken away";
  gloss_close(g);
}

INSTANTIATE_TEST_SUITE_P(Paths, WarningCase, ::testing::ValuesIn(warning_cases), case_name());

TEST_F(Library, RefusesWhatItDoesNotTake) {
  gloss* g = fixture.open(both);
  ASSERT_NE(g, nullptr);
  gloss* other = nullptr;
  gloss_iter* it = nullptr;
  gloss_topic topic;
  const char* none = nullptr;
  const char* word = "open";
  const int refused[] = {
      gloss_open(&none, 1, nullptr, 0, &other),
      gloss_open(nullptr, 1, nullptr, 0, &other),
      gloss_open(nullptr, 0, nullptr, 0x80, &other),
      gloss_open(nullptr, 0, nullptr, 0, nullptr),
      gloss_open_app("../b", nullptr, 0, &other),
      gloss_open_app("", nullptr, 0, &other),
      gloss_open_app(nullptr, nullptr, 0, &other),
      gloss_open_app("b", nullptr, 0x80, &other),
      gloss_lookup(g, nullptr, 0, &it),
      gloss_lookup(nullptr, "open", 0, &it),
      gloss_lookup(g, "open", 0, nullptr),
      gloss_names(g, nullptr, &it),
      gloss_suggest(g, nullptr, 5, &it),
      gloss_suggest(nullptr, "opne", 5, &it),
      gloss_search(g, nullptr, 1, 0, &it),
      gloss_search(g, &none, 1, 0, &it),
      gloss_search(g, &word, 0, 0, &it),
      gloss_search(g, &word, 1, 1, &it),
      gloss_search(g, &word, 1, GLOSS_MARKS, &it),
      gloss_search(g, &word, 1, 64, &it),
      gloss_records(g, nullptr, &it),
      gloss_records(nullptr, "", &it),
      gloss_files(nullptr, &it),
      gloss_files(g, nullptr),
      gloss_indexes(nullptr, &it),
      gloss_lookup_words(g, &word, 1, 0, nullptr),
      gloss_lookup_words(g, &none, 1, 0, &it),
      gloss_lookup_words(g, &word, 0, 0, &it),
      gloss_lookup_words(g, &word, 1, 8, &it),
      gloss_indexes(g, nullptr),
      gloss_next(nullptr, &topic),
  };
  for (std::size_t i = 0; i < std::size(refused); ++i) EXPECT_EQ(refused[i], GLOSS_EINVAL) << i;
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(it, nullptr);
  ASSERT_EQ(gloss_lookup(g, "open", 0, &it), GLOSS_OK);
  EXPECT_EQ(gloss_next(it, nullptr), GLOSS_EINVAL);
  gloss_iter_free(it);
  gloss_close(g);
  gloss_close(nullptr);
  gloss_iter_free(nullptr);
}

TEST(LibraryTexts, StatusesAndVersion) {
  const struct {
    int status;
    const char* text;
  } texts[] = {
      {GLOSS_OK, "Success"},
      {GLOSS_NOT_FOUND, "Not found"},
      {GLOSS_EIO, "Input/output error"},
      {GLOSS_EFORMAT, "Damaged index or help file"},
      {GLOSS_ENOMEM, "Out of memory"},
      {GLOSS_EINVAL, "Invalid argument"},
      {-99, "Unknown status"},
  };
  for (const auto& [status, text] : texts) EXPECT_STREQ(gloss_strerror(status), text) << status;
  EXPECT_STREQ(gloss_version(), GLOSS_VERSION);
}

}  // namespace
