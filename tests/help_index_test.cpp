/*
 * Loads help indexes inside the test process and checks the records, paths, search results and
 * fatal messages that come of them. Fatal errors are turned into exceptions by a handler that is
 * set for the length of a call and then taken out again. A table of byte strings is loaded from a
 * file and, where allowed, through a pipe, and each result is put into one line to compare. Later
 * tests change or replace the file after loading, then search names by lower bound and by exact
 * match.
 */
#include "help_index.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "case_name.h"
#include "diagnostics.h"
#include "index_bytes.h"
#include "run_program.h"

namespace {

using namespace std::string_literals;

struct fatal_error {
  std::string message;
};

// Installed as the handler of fatal errors, it throws the message, so that control comes back to
// the test, which can look at it.
[[noreturn]] void throw_fatal(const char* message) { throw fatal_error{message}; }

// The fatal message that read ends with, or "" when it ends without one.
template <typename Read>
std::string fatal_message_of(Read read) {
  set_fatal_handler(throw_fatal);
  std::string message;
  try {
    read();
  } catch (const fatal_error& error) {
    message = error.message;
  }
  set_fatal_handler(nullptr);
  return message;
}

// What loading an index comes to, in a line: its counts and each record
// with the path its file number names, or the fatal message, with the
// index's path shown as PATH.
std::string load(const std::string& path) {
  set_fatal_handler(throw_fatal);
  std::string result;
  try {
    help_index index = load_index(path.c_str());
    auto [files, topics] = index.header();
    result = std::to_string(files) + " files:";
    for (std::int32_t i = 0; i < topics; ++i) {
      topic_record record = index.record(i);
      auto slot = index.stored_path(record.file_number);
      // A file number without a usable path shows as a question mark, so a bad number is seen in
      // its place among the other records.
      result += " " + std::string(record_name(record)) + "@" + (slot ? slot->data() : "?") + ":" +
                std::to_string(record.offset);
    }
  } catch (const fatal_error& error) {
    result = error.message;
    // Lets one expected text serve both the file and the pipe, whose paths differ.
    if (auto at = result.find(path); at != std::string::npos)
      result.replace(at, path.size(), "PATH");
  }
  set_fatal_handler(nullptr);
  return result;
}

// The same bytes through a pipe, which is read whole rather than where
// asked.
std::string load_through_pipe(const std::string& bytes) {
  int ends[2];
  EXPECT_EQ(::pipe(ends), 0);
  // The bytes are written before anything reads them, so they must all fit in the pipe; otherwise
  // the write would wait for ever for a reader that comes after it.
  EXPECT_GE(::fcntl(ends[1], F_GETPIPE_SZ), static_cast<int>(bytes.size()));
  EXPECT_EQ(::write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(ends[1]);
  // The write end is closed by now, so the reader meets the end of the bytes instead of waiting
  // for more.
  std::string result = load("/proc/self/fd/" + std::to_string(ends[0]));
  ::close(ends[0]);
  return result;
}

const std::string eof = "File PATH: Unexpected end of file";
const std::string two_files =
    index_bytes({"a", "dir/b"}, {{"close", 1, 7}, {"open", 0, 0}, {"\xE9t\xE9", 0, 20}});

struct load_case {
  const char* what;
  std::string bytes;
  std::string expected;
  bool also_piped = true;  // false where a pipe would allocate what the header announces
};

// Some cases have two faults and fix which one is reported: "HEL" is too short and has a wrong
// magic, and gives the end of file. A topic count of -1 gives the allocation message only when the
// file table before it is complete. A bad file number does not stop the loading; it shows when the
// path is asked for.
const load_case load_cases[] = {
    {"an index", two_files, "2 files: close@dir/b:7 open@a:0 \xE9t\xE9@a:20"},
    {"no topics", index_bytes({"a"}, {}), "1 files:"},
    {"no files and no topics", header_bytes(0, 0), "0 files:"},
    {"bytes after the last record are ignored", two_files + "trailing",
     "2 files: close@dir/b:7 open@a:0 \xE9t\xE9@a:20"},
    {"an empty file", "", eof},
    {"shorter than a header", "HELP\1\0\0"s, eof},
    {"a short file with a wrong magic", "HEL", eof},
    {"a wrong magic", "help" + le32(1) + le32(0), "PATH is no help index file"},
    {"a file table cut short", header_bytes(2, 0) + std::string(300, '\0'), eof},
    {"records cut short", two_files.substr(0, two_files.size() - 1), eof},
    {"a record cut short at its name", two_files.substr(0, two_files.size() - 20), eof},
    {"counts far beyond the file", header_bytes(1, 0x7FFFFFFF) + std::string(256, '\0'), eof,
     false},
    {"a negative file count", header_bytes(-1, 0), "Cannot allocate memory"},
    {"a negative topic count", header_bytes(1, -1) + std::string(256, '\0'),
     "Cannot allocate memory"},
    {"a table cut short before a negative count", header_bytes(1, -1), eof},
    {"a file number beyond the table", index_bytes({"a"}, {{"w", 1, 0}}), "1 files: w@?:0"},
    {"a negative file number", index_bytes({"a"}, {{"w", -1, 0}}), "1 files: w@?:0"},
    {"a slot without its NUL", index_bytes({std::string(256, 'p')}, {{"w", 0, 0}}),
     "1 files: w@?:0"},
    {"a name field without its NUL is a 32-byte name",
     index_bytes({"a"}, {{std::string(40, 'n'), 0, 3}}),
     "1 files: " + std::string(32, 'n') + "@a:3"},
};

class LoadCase : public testing::TestWithParam<load_case> {};

TEST_P(LoadCase, GivesTheRecordsOrOneMessage) {
  const load_case& c = GetParam();
  scratch_dir dir;
  EXPECT_EQ(load(dir.write("lib", c.bytes).string()), c.expected) << c.what;
  if (c.also_piped) {
    EXPECT_EQ(load_through_pipe(c.bytes), c.expected) << c.what << ", through a pipe";
  }
}

INSTANTIATE_TEST_SUITE_P(Indexes, LoadCase, testing::ValuesIn(load_cases), case_name());

TEST(HelpIndex, AMissingFileIsNamedWithItsReason) {
  scratch_dir dir;
  EXPECT_EQ(load((dir.path() / "nope").string()), "File PATH: No such file or directory");
}

TEST(HelpIndex, AnIndexThatShrinksAfterLoadingEndsAtItsNextRead) {
  scratch_dir dir;
  std::string path = dir.write("lib", two_files).string();
  help_index index = load_index(path.c_str());
  // Cuts off the last of the three records after loading has accepted the index; the first can
  // still be read.
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(two_files.size() - record_size)), 0);
  EXPECT_EQ(index.record(0).offset, 7);
  EXPECT_EQ(fatal_message_of([&] { index.record(2); }),
            "File " + path + ": Unexpected end of file");
}

// An index that holds no descriptor between reads opens its file for each
// one, and refuses a file that is no longer the one it checked, such as an
// index replaced whole by a rename.
TEST(HelpIndex, ClosedBetweenReadsReadsTheFileItCheckedOnly) {
  scratch_dir dir;
  std::string path = dir.write("lib", two_files).string();
  help_index index = load_index(path.c_str());
  index.close_between_reads();
  auto open_files = [] {
    using std::filesystem::directory_iterator;
    // The iterator holds a descriptor of its own while it counts; it is in both counts and so
    // cancels out.
    return std::distance(directory_iterator("/proc/self/fd"), directory_iterator());
  };
  auto open_before = open_files();
  EXPECT_EQ(index.record(1).offset, 0);
  EXPECT_STREQ(index.stored_path(1)->data(), "dir/b");
  EXPECT_EQ(open_files(), open_before);
  // The new file has the same bytes, so the refusal rests on which file it is, not on what it
  // holds.
  std::filesystem::rename(dir.write("new", two_files), path);
  EXPECT_EQ(fatal_message_of([&] { index.record(0); }), path + " was replaced while it was read");
  std::filesystem::remove(path);
  EXPECT_EQ(fatal_message_of([&] { index.record(0); }),
            "File " + path + ": No such file or directory");
}

// The lower bound and the exact match, over names in index order.
TEST(HelpIndex, FindsTheFirstNameNotBelowAWord) {
  scratch_dir dir;
  std::string path =
      dir.write(
             "lib",
             index_bytes(
                 {"a"},
                 {{"Open", 0, 0}, {"ab", 0, 1}, {"abc", 0, 2}, {"b", 0, 3}, {"\xE9t\xE9", 0, 4}}))
          .string();
  help_index index = load_index(path.c_str());
  // A row holds a word, the position of the first name not below it, and whether that name is the
  // word. "abb" leads to "abc" at 2, which is no match; 0xFF is above all five names, so its
  // position is 5 and there is no record.
  const std::tuple<std::string, std::int32_t, bool> cases[] = {
      {"", 0, false},         {"Open", 0, true},  {"a", 1, false},    {"ab", 1, true},
      {"abb", 2, false},      {"abc", 2, true},   {"abcd", 3, false}, {"b", 3, true},
      {"\xE9t\xE9", 4, true}, {"\xFF", 5, false},
  };
  for (const auto& [word, position, found] : cases) {
    name_position bound = first_not_below(index, word);
    EXPECT_EQ(bound.position, position) << word;
    EXPECT_EQ(bound.record.has_value(), position < 5) << word;
    if (bound.record) {
      // The offsets were set equal to the positions, so this shows that the record is the one at
      // that position.
      EXPECT_EQ(bound.record->offset, position) << word;
    }
    EXPECT_EQ(find_record(index, word).has_value(), found) << word;
  }
}

}  // namespace
