// glossbind run as a user runs it: command lines, messages, index bytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "case_name.h"
#include "index_bytes.h"
#include "run_program.h"

namespace {

using namespace std::string_literals;

// Runs the glossbind program in scratch directories and compares its exit status, both output
// streams and the files it leaves with exact expected values. Rows of a table feed one
// parameterized test, which writes a row's input files, runs the program, then checks the result
// and the directory. Expected indexes come from index_bytes, given the input names and records of
// topic name, input number from 0, and byte offset of the topic's colon. The table is initialised
// from the constants above it, so they must stay defined before it. Separate tests handle set-ups
// that a row cannot describe: a terminal as output, a limit on address space, and an input of over
// 2 GiB.
const std::string usage =
    "glossbind: usage:\tglossbind [-o file] file ...\n"
    "    -o\toutput index to file (default: standard output).\n";

// Rows use designated initializers, so they must name fields in the order declared here. A field
// left out still counts: status, out and err are compared in each case, so a row without err
// demands a silent run.
struct bind_case {
  const char* what;
  // Keyed by name, so a row cannot hold two versions of one file; passing the same input twice is
  // done in args instead.
  std::map<std::string, std::string> files{};  // written before the run
  std::vector<std::string> args{};
  int status = 0;
  std::string err{};
  std::string out{};          // standard output, byte for byte
  // When empty, no file is compared. It may name one of the inputs, as in the case where output
  // and input are both "a": the bytes then prove that the input was left as it was.
  std::string output_name{};  // a file that must hold output_bytes...
  std::string output_bytes{};
  // When empty, the check is skipped.
  std::string absent{};  // ...or a file that must not exist afterwards
};

// The topics stand out of name order, so an index in mere scan order would not match. Offsets:
// ":b\n" takes bytes 0 to 2 and "B.\n" 3 to 5, so :ab starts at 6; its four bytes put :a at 10.
const std::string a_hlp = ":b\nB.\n:ab\n:a\n";
const std::string a_index = index_bytes({"a"}, {{"a", 0, 10}, {"ab", 0, 6}, {"b", 0, 0}});

// Offsets count each byte, line ends included: ":x\r\n", "text\r\n" and "\r\n" take 4 + 6 + 2, so
// :y is at 12. Lines are read in pieces of 127 bytes: ":x " and 124 dashes fill one, so the ":y"
// at 127 opens a topic in mid-line. Records are sorted by unsigned byte, so "Open" comes before
// "ab" and a name starting with 0xE9 comes last. Notices keep scan order instead: "two" is
// reported before "one", as file b repeats them.
const bind_case bind_cases[] = {
    {.what = "no operands", .status = 1, .err = usage},
    {.what = "-h", .files = {{"a", a_hlp}}, .args = {"-h", "a"}, .status = 1, .err = usage},
    {.what = "-h after -o creates nothing",
     .files = {{"a", a_hlp}},
     .args = {"-o", "x", "-h"},
     .status = 1,
     .err = usage,
     .absent = "x"},
    {.what = "unknown option",
     .files = {{"a", a_hlp}},
     .args = {"-x", "a"},
     .status = 1,
     .err = "glossbind: illegal option.\n"},
    {.what = "-o without its argument",
     .args = {"-o"},
     .status = 1,
     .err = "glossbind: option requires an argument.\n"},
    {.what = "only options", .args = {"-o", "x"}, .status = 1, .err = usage, .absent = "x"},
    {.what = "missing input",
     .args = {"nope"},
     .status = 1,
     .err = "glossbind: File nope: No such file or directory.\n"},
    {.what = "empty operand is a file name",
     .args = {""},
     .status = 1,
     .err = "glossbind: File : No such file or directory.\n"},
    {.what = "to standard output", .files = {{"a", a_hlp}}, .args = {"a"}, .out = a_index},
    {.what = "-o with a separate argument",
     .files = {{"a", a_hlp}},
     .args = {"-o", "lib", "a"},
     .output_name = "lib",
     .output_bytes = a_index},
    {.what = "-o attached",
     .files = {{"a", a_hlp}},
     .args = {"-olib", "a"},
     .output_name = "lib",
     .output_bytes = a_index},
    {.what = "last -o counts",
     .files = {{"a", a_hlp}},
     .args = {"-o", "x", "-o", "lib", "a"},
     .output_name = "lib",
     .output_bytes = a_index},
    {.what = "-o takes an argument that begins with a dash",
     .files = {{"a", a_hlp}},
     .args = {"-o", "-h", "a"},
     .output_name = "-h",
     .output_bytes = a_index},
    {.what = "-o - writes a file named -",
     .files = {{"a", a_hlp}},
     .args = {"-o", "-", "a"},
     .output_name = "-",
     .output_bytes = a_index},
    {.what = "options after the first operand are files",
     .files = {{"a", ":x\n"}, {"-o", ":y\n"}, {"b", ":z\n"}},
     .args = {"-o", "out", "a", "-o", "b"},
     .output_name = "out",
     .output_bytes = index_bytes({"a", "-o", "b"}, {{"x", 0, 0}, {"y", 1, 0}, {"z", 2, 0}})},
    {.what = "-- ends the options",
     .files = {{"-x", ":x\n"}},
     .args = {"--", "-x"},
     .out = index_bytes({"-x"}, {{"x", 0, 0}})},
    {.what = "a lone - is a file",
     .files = {{"-", ":x\n"}},
     .args = {"-"},
     .out = index_bytes({"-"}, {{"x", 0, 0}})},
    {.what = "redefinitions in scan order, the first kept",
     .files = {{"a", ":one\n:two\n"}, {"b", ":two\n:three\n:one\n"}},
     .args = {"a", "b"},
     .err = "\"two\" is redefined\n\"one\" is redefined\n",
     .out = index_bytes({"a", "b"}, {{"one", 0, 0}, {"three", 1, 5}, {"two", 0, 5}})},
    {.what = "the same path twice",
     .files = {{"a", ":x\n:y\n"}},
     .args = {"a", "a"},
     .err = "\"x\" is redefined\n\"y\" is redefined\n",
     .out = index_bytes({"a", "a"}, {{"x", 0, 0}, {"y", 0, 3}})},
    {.what = "a file without topics",
     .files = {{"a", "just text\n\n"}},
     .args = {"a"},
     .out = index_bytes({"a"}, {})},
    {.what = "case matters and bytes are unsigned",
     .files = {{"a", ":open\n:\xE9t\xE9\n:Open\n:ab\xE9\n:ab\n"}},
     .args = {"a"},
     .out = index_bytes(
         {"a"},
         {{"Open", 0, 11}, {"ab", 0, 22}, {"ab\xE9", 0, 17}, {"open", 0, 0}, {"\xE9t\xE9", 0, 6}})},
    {.what = "name rule: blanks skipped, other controls kept",
     .files = {{"a", ":\t x y\n:\fz\n:\n:  \t\n:w\rv\n"}},
     .args = {"a"},
     .out = index_bytes({"a"}, {{"\fz", 0, 7}, {"w\rv", 0, 18}, {"x", 0, 0}})},
    {.what = "CR LF counted in offsets, final 0x1A ignored",
     .files = {{"a", ":x\r\ntext\r\n\r\n:y\r\n\x1A"}},
     .args = {"a"},
     .out = index_bytes({"a"}, {{"x", 0, 0}, {"y", 0, 12}})},
    {.what = "a long line's continuation can open a topic",
     .files = {{"a", ":x " + std::string(124, '-') + ":y " + std::string(70, '-') + "\n"}},
     .args = {"a"},
     .out = index_bytes({"a"}, {{"x", 0, 0}, {"y", 0, 127}})},
    {.what = "a name of 31 characters is kept, of 32 reported",
     .files = {{"a", ":" + std::string(31, 'k') + "\n:" + std::string(32, 'l') + " more\n"}},
     .args = {"a"},
     .err = "\"" + std::string(32, 'l') + "\" is too long, ignored\n",
     .out = index_bytes({"a"}, {{std::string(31, 'k'), 0, 0}})},
    {.what = "newline bytes in the index go out unchanged",
     .files = {{"\n", std::string(10, '\n') + ":x\n"}},
     .args = {"\n"},
     .out = index_bytes({"\n"}, {{"x", 0, 10}})},
    {.what = "an output that is also an input is not overwritten",
     .files = {{"a", ":x\n:x\n"}},
     .args = {"-o", "a", "a"},
     .status = 1,
     .err = "\"x\" is redefined\nglossbind: a is no help index file, not overwritten.\n",
     .output_name = "a",
     .output_bytes = ":x\n:x\n"},
    {.what = "an output shorter than the magic is not overwritten",
     .files = {{"a", a_hlp}, {"lib", "HEL"}},
     .args = {"-o", "lib", "a"},
     .status = 1,
     .err = "glossbind: lib is no help index file, not overwritten.\n",
     .output_name = "lib",
     .output_bytes = "HEL"},
    {.what = "an empty output is replaced",
     .files = {{"a", a_hlp}, {"lib", ""}},
     .args = {"-o", "lib", "a"},
     .output_name = "lib",
     .output_bytes = a_index},
    {.what = "an index is replaced",
     .files = {{"a", a_hlp}, {"lib", index_bytes({"old"}, {{"z", 0, 0}})}},
     .args = {"-o", "lib", "a"},
     .output_name = "lib",
     .output_bytes = a_index},
    {.what = "a device is written directly",
     .files = {{"a", a_hlp}},
     .args = {"-o", "/dev/null", "a"}},
    {.what = "a pipe is written directly",
     .files = {{"a", a_hlp}},
     .args = {"-o", "/dev/stdout", "a"},
     .out = a_index},
    {.what = "an output in a missing directory",
     .files = {{"a", ":x\n:x\n"}},
     .args = {"-o", "no/lib", "a"},
     .status = 1,
     .err = "\"x\" is redefined\nglossbind: File no/lib: No such file or directory.\n"},
    {.what = "an output that is a directory",
     .files = {{"a", a_hlp}},
     .args = {"-o", ".", "a"},
     .status = 1,
     .err = "glossbind: File .: Is a directory.\n"},
    {.what = "an input that is a directory",
     .args = {"."},
     .status = 1,
     .err = "glossbind: Is a directory.\n"},
    {.what = "a long path keeps its reason",
     .args = {"-o", "lib", std::string(4096, 'd')},
     .status = 1,
     .err = "glossbind: File " + std::string(4096, 'd') + ": File name too long.\n"},
    {.what = "a read error after notices",
     .files = {{"a", ":x\n:x\n"}},
     .args = {"a", "."},
     .status = 1,
     .err = "\"x\" is redefined\nglossbind: Is a directory.\n"},
    {.what = "an operand too long for its slot",
     .files = {{"a", ":x\n:x\n"}},
     .args = {"-o", "lib", "a", std::string(256, 'p')},
     .status = 1,
     .err =
         "\"x\" is redefined\nglossbind: File " + std::string(256, 'p') + ": File name too long.\n",
     .absent = "lib"},
};

class BindCase : public testing::TestWithParam<bind_case> {};

TEST_P(BindCase, BehavesAsItShould) {
  const bind_case& c = GetParam();
  scratch_dir dir;
  // Inputs have to be in place before the run, since args name them relative to the directory
  // passed to it.
  for (const auto& [name, bytes] : c.files) dir.write(name, bytes);
  expect_run(run_program(GLOSSBIND_PATH, c.args, dir.path()), c.status, c.out, c.err, c.what);
  if (!c.output_name.empty()) {
    // Compared as whole strings, so a wrong length fails as well as a wrong byte.
    EXPECT_EQ(dir.read(c.output_name), c.output_bytes) << c.what;
  }
  if (!c.absent.empty()) {
    EXPECT_FALSE(std::filesystem::exists(dir.path() / c.absent)) << c.what;
  }
  // Whatever the program leaves at the top of the directory must be an input or the named output.
  // This also catches a temporary file left after a failed run, and an output created by a case
  // that expects none.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    std::string name = entry.path().filename();
    EXPECT_TRUE(c.files.contains(name) || name == c.output_name) << c.what << ": " << name;
  }
}

INSTANTIATE_TEST_SUITE_P(CommandLines, BindCase, testing::ValuesIn(bind_cases), case_name());

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// The two conditions are nested because a preprocessor without __has_feature could not parse the
// call in a joint condition. Such a compiler leaves the macro undefined, and the test below then
// runs.
#define UNDER_ASAN 1
#endif
#endif

// An index on the screen would be bytes, control sequences among them.
TEST(Glossbind, WritesNoIndexToATerminal) {
  scratch_dir dir;
  dir.write("a", a_hlp);
  // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
  int controller = ::posix_openpt(O_RDWR | O_NOCTTY);
  // An ASSERT ends the test here, so the calls below do not get a descriptor of -1.
  ASSERT_GE(controller, 0);
  ASSERT_EQ(::grantpt(controller), 0);
  // The terminal side can be opened only once it is unlocked, so this must come before the run.
  ASSERT_EQ(::unlockpt(controller), 0);
  // The controller stays open until the run is over; closing it earlier would hang up the terminal
  // that the program writes to.
  run_result result =
      run_program(GLOSSBIND_PATH, {"a"}, dir.path(), {.stdout_path = ::ptsname(controller)});
  ::close(controller);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "glossbind: index not written to a terminal; use -o file.\n");
}

// Address space is set aside as the records need it, not up front.
TEST(Glossbind, BuildsWithinASmallAddressSpaceLimit) {
#ifdef UNDER_ASAN
  // Returns from the test, so the run below does not start.
  GTEST_SKIP() << "the sanitizer's shadow memory takes more than the limit";
#endif
  scratch_dir dir;
  dir.write("a", a_hlp);
  // The shell counts -v in units of 1024 bytes, so the limit is about 40 MB. It applies to the
  // shell and passes through exec to glossbind, whose own exit status is then the one checked.
  run_result result = run_program(
      "/bin/sh", {"-c", "ulimit -v 40000; exec '" GLOSSBIND_PATH "' -o lib a"}, dir.path());
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(dir.read("lib"), a_index);
}

// A sparse file puts topics at the edge of what a 32-bit offset can hold.
TEST(Glossbind, RefusesATopicBeyondA32BitOffset) {
  scratch_dir dir;
  // The largest signed 32-bit value, 2^31 - 1. It is held in 64 bits because last + 6 below would
  // overflow 32.
  const std::int64_t last = 2147483647;
  std::string path = (dir.path() / "big").string();
  // truncate does not create a file, so an empty one has to exist first.
  dir.write("big", "");
  // Grows the file to 2147483646 bytes without writing them; the hole reads as zero bytes.
  ASSERT_EQ(::truncate(path.c_str(), last - 1), 0);
  {
    // Append mode keeps the hole and writes after it. The first newline lands at 2147483646 and
    // ends the line of zeros, so :edge starts a line at exactly 2147483647. Its six bytes put
    // :over at 2147483653, which no longer fits.
    std::FILE* file = std::fopen(path.c_str(), "ab");
    std::fputs("\n:edge\n:over\n", file);
    // Closing flushes the buffered text, which the program could otherwise miss.
    std::fclose(file);
  }
  run_result result = run_program(GLOSSBIND_PATH, {"-o", "lib", "big"}, dir.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "glossbind: File big: Value too large for defined data type.\n");

  // Cuts off :over alone, leaving :edge at the highest offset that is still accepted.
  ASSERT_EQ(::truncate(path.c_str(), last + 6), 0);  // up to the end of :edge
  result = run_program(GLOSSBIND_PATH, {"big"}, dir.path());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, index_bytes({"big"}, {{"edge", 0, static_cast<std::int32_t>(last)}}));
}

}  // namespace
