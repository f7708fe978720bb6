// glossbind run as a user runs it: command lines, messages, index bytes.
#include <gtest/gtest.h>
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

const std::string usage =
    "glossbind: usage:\tglossbind [-o file] file ...\n"
    "    -o\toutput index to file (default: standard output).\n";

struct bind_case {
  const char* what;
  std::map<std::string, std::string> files;  // written before the run
  std::vector<std::string> args;
  int status;
  std::string err;
  std::string out;            // standard output, byte for byte
  std::string output_name{};  // a file that must hold output_bytes...
  std::string output_bytes{};
  std::string absent{};  // ...or a file that must not exist afterwards
};

const std::string a_hlp = ":b\nB.\n:ab\n:a\n";
const std::string a_index = index_bytes({"a"}, {{"a", 0, 10}, {"ab", 0, 6}, {"b", 0, 0}});

const bind_case bind_cases[] = {
    {"no operands", {}, {}, 1, usage},
    {"-h", {{"a", a_hlp}}, {"-h", "a"}, 1, usage},
    {"-h after -o creates nothing", {{"a", a_hlp}}, {"-o", "x", "-h"}, 1, usage, "", "", "", "x"},
    {"unknown option", {{"a", a_hlp}}, {"-x", "a"}, 1, "glossbind: illegal option.\n"},
    {"-o without its argument", {}, {"-o"}, 1, "glossbind: option requires an argument.\n"},
    {"only options", {}, {"-o", "x"}, 1, usage, "", "", "", "x"},
    {"missing input", {}, {"nope"}, 1, "glossbind: File nope: No such file or directory.\n"},
    {"empty operand is a file name", {}, {""}, 1, "glossbind: File : No such file or directory.\n"},
    {"to standard output", {{"a", a_hlp}}, {"a"}, 0, "", a_index},
    {"-o with a separate argument", {{"a", a_hlp}}, {"-o", "lib", "a"}, 0, "", "", "lib", a_index},
    {"-o attached", {{"a", a_hlp}}, {"-olib", "a"}, 0, "", "", "lib", a_index},
    {"last -o counts", {{"a", a_hlp}}, {"-o", "x", "-o", "lib", "a"}, 0, "", "", "lib", a_index},
    {"-o takes an argument that begins with a dash",
     {{"a", a_hlp}},
     {"-o", "-h", "a"},
     0,
     "",
     "",
     "-h",
     a_index},
    {"-o - writes a file named -", {{"a", a_hlp}}, {"-o", "-", "a"}, 0, "", "", "-", a_index},
    {"options after the first operand are files",
     {{"a", ":x\n"}, {"-o", ":y\n"}, {"b", ":z\n"}},
     {"-o", "out", "a", "-o", "b"},
     0,
     "",
     "",
     "out",
     index_bytes({"a", "-o", "b"}, {{"x", 0, 0}, {"y", 1, 0}, {"z", 2, 0}})},
    {"-- ends the options",
     {{"-x", ":x\n"}},
     {"--", "-x"},
     0,
     "",
     index_bytes({"-x"}, {{"x", 0, 0}})},
    {"a lone - is a file", {{"-", ":x\n"}}, {"-"}, 0, "", index_bytes({"-"}, {{"x", 0, 0}})},
    {"redefinitions in scan order, the first kept",
     {{"a", ":one\n:two\n"}, {"b", ":two\n:three\n:one\n"}},
     {"a", "b"},
     0,
     "\"two\" is redefined\n\"one\" is redefined\n",
     index_bytes({"a", "b"}, {{"one", 0, 0}, {"three", 1, 5}, {"two", 0, 5}})},
    {"the same path twice",
     {{"a", ":x\n:y\n"}},
     {"a", "a"},
     0,
     "\"x\" is redefined\n\"y\" is redefined\n",
     index_bytes({"a", "a"}, {{"x", 0, 0}, {"y", 0, 3}})},
    {"a file without topics", {{"a", "just text\n\n"}}, {"a"}, 0, "", index_bytes({"a"}, {})},
    {"case matters and bytes are unsigned",
     {{"a", ":open\n:\xE9t\xE9\n:Open\n:ab\xE9\n:ab\n"}},
     {"a"},
     0,
     "",
     index_bytes(
         {"a"},
         {{"Open", 0, 11}, {"ab", 0, 22}, {"ab\xE9", 0, 17}, {"open", 0, 0}, {"\xE9t\xE9", 0, 6}})},
    {"name rule: blanks skipped, other controls kept",
     {{"a", ":\t x y\n:\fz\n:\n:  \t\n:w\rv\n"}},
     {"a"},
     0,
     "",
     index_bytes({"a"}, {{"\fz", 0, 7}, {"w\rv", 0, 18}, {"x", 0, 0}})},
    {"CR LF counted in offsets, final 0x1A ignored",
     {{"a", ":x\r\ntext\r\n\r\n:y\r\n\x1A"}},
     {"a"},
     0,
     "",
     index_bytes({"a"}, {{"x", 0, 0}, {"y", 0, 12}})},
    {"a long line's continuation can open a topic",
     {{"a", ":x " + std::string(124, '-') + ":y " + std::string(70, '-') + "\n"}},
     {"a"},
     0,
     "",
     index_bytes({"a"}, {{"x", 0, 0}, {"y", 0, 127}})},
    {"a name of 31 characters is kept, of 32 reported",
     {{"a", ":" + std::string(31, 'k') + "\n:" + std::string(32, 'l') + " more\n"}},
     {"a"},
     0,
     "\"" + std::string(32, 'l') + "\" is too long, ignored\n",
     index_bytes({"a"}, {{std::string(31, 'k'), 0, 0}})},
    {"newline bytes in the index go out unchanged",
     {{"\n", std::string(10, '\n') + ":x\n"}},
     {"\n"},
     0,
     "",
     index_bytes({"\n"}, {{"x", 0, 10}})},
    {"an output that is also an input is not overwritten",
     {{"a", ":x\n:x\n"}},
     {"-o", "a", "a"},
     1,
     "\"x\" is redefined\nglossbind: a is no help index file, not overwritten.\n",
     "",
     "a",
     ":x\n:x\n"},
    {"an output shorter than the magic is not overwritten",
     {{"a", a_hlp}, {"lib", "HEL"}},
     {"-o", "lib", "a"},
     1,
     "glossbind: lib is no help index file, not overwritten.\n",
     "",
     "lib",
     "HEL"},
    {"an empty output is replaced",
     {{"a", a_hlp}, {"lib", ""}},
     {"-o", "lib", "a"},
     0,
     "",
     "",
     "lib",
     a_index},
    {"an index is replaced",
     {{"a", a_hlp}, {"lib", index_bytes({"old"}, {{"z", 0, 0}})}},
     {"-o", "lib", "a"},
     0,
     "",
     "",
     "lib",
     a_index},
    {"a device is written directly", {{"a", a_hlp}}, {"-o", "/dev/null", "a"}, 0, ""},
    {"a pipe is written directly", {{"a", a_hlp}}, {"-o", "/dev/stdout", "a"}, 0, "", a_index},
    {"an output in a missing directory",
     {{"a", ":x\n:x\n"}},
     {"-o", "no/lib", "a"},
     1,
     "\"x\" is redefined\nglossbind: File no/lib: No such file or directory.\n"},
    {"an output that is a directory",
     {{"a", a_hlp}},
     {"-o", ".", "a"},
     1,
     "glossbind: File .: Is a directory.\n"},
    {"an input that is a directory", {}, {"."}, 1, "glossbind: Is a directory.\n"},
    {"a long path keeps its reason",
     {},
     {"-o", "lib", std::string(4096, 'd')},
     1,
     "glossbind: File " + std::string(4096, 'd') + ": File name too long.\n"},
    {"a read error after notices",
     {{"a", ":x\n:x\n"}},
     {"a", "."},
     1,
     "\"x\" is redefined\nglossbind: Is a directory.\n"},
    {"an operand too long for its slot",
     {{"a", ":x\n:x\n"}},
     {"-o", "lib", "a", std::string(256, 'p')},
     1,
     "\"x\" is redefined\nglossbind: File " + std::string(256, 'p') + ": File name too long.\n",
     "",
     "",
     "",
     "lib"},
};

class BindCase : public testing::TestWithParam<bind_case> {};

TEST_P(BindCase, BehavesAsItShould) {
  const bind_case& c = GetParam();
  scratch_dir dir;
  for (const auto& [name, bytes] : c.files) dir.write(name, bytes);
  run_result result = run_program(GLOSSBIND_PATH, c.args, dir.path());
  EXPECT_EQ(result.status, c.status) << c.what;
  EXPECT_EQ(result.err, c.err) << c.what;
  EXPECT_EQ(result.out, c.out) << c.what;
  if (!c.output_name.empty()) {
    EXPECT_EQ(dir.read(c.output_name), c.output_bytes) << c.what;
  }
  if (!c.absent.empty()) {
    EXPECT_FALSE(std::filesystem::exists(dir.path() / c.absent)) << c.what;
  }
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    std::string name = entry.path().filename();
    EXPECT_TRUE(c.files.contains(name) || name == c.output_name) << c.what << ": " << name;
  }
}

INSTANTIATE_TEST_SUITE_P(CommandLines, BindCase, testing::ValuesIn(bind_cases), case_name());

TEST(Glossbind, NamesItselfByItsLastPathComponent) {
  scratch_dir dir;
  const std::pair<std::string, std::string> cases[] = {
      {"a/b/c", "c: illegal option.\n"},
      {"c", "c: illegal option.\n"},
      {"a/b/", ": illegal option.\n"},
  };
  for (const auto& [argv0, err] : cases)
    EXPECT_EQ(run_program(GLOSSBIND_PATH, {"-x"}, dir.path(), {.argv0 = argv0}).err, err) << argv0;
}

TEST(Glossbind, ReportsAFullOutput) {
  scratch_dir dir;
  dir.write("a", a_hlp);
  for (auto args : {std::vector<std::string>{"a"}, {"-o", "/dev/full", "a"}}) {
    run_result result = run_program(GLOSSBIND_PATH, args, dir.path(), {.stdout_path = "/dev/full"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "glossbind: No space left on device.\n");
  }
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ASAN 1
#endif
#endif

// Address space is set aside as the records need it, not up front.
TEST(Glossbind, BuildsWithinASmallAddressSpaceLimit) {
#ifdef UNDER_ASAN
  GTEST_SKIP() << "the sanitizer's shadow memory takes more than the limit";
#endif
  scratch_dir dir;
  dir.write("a", a_hlp);
  run_result result = run_program(
      "/bin/sh", {"-c", "ulimit -v 40000; exec '" GLOSSBIND_PATH "' -o lib a"}, dir.path());
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(dir.read("lib"), a_index);
}

// A sparse file puts topics at the edge of what a 32-bit offset can hold.
TEST(Glossbind, RefusesATopicBeyondA32BitOffset) {
  scratch_dir dir;
  const std::int64_t last = 2147483647;
  std::string path = (dir.path() / "big").string();
  dir.write("big", "");
  ASSERT_EQ(::truncate(path.c_str(), last - 1), 0);
  {
    std::FILE* file = std::fopen(path.c_str(), "ab");
    std::fputs("\n:edge\n:over\n", file);
    std::fclose(file);
  }
  run_result result = run_program(GLOSSBIND_PATH, {"-o", "lib", "big"}, dir.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "glossbind: File big: Value too large for defined data type.\n");

  ASSERT_EQ(::truncate(path.c_str(), last + 6), 0);  // up to the end of :edge
  result = run_program(GLOSSBIND_PATH, {"big"}, dir.path());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, index_bytes({"big"}, {{"edge", 0, static_cast<std::int32_t>(last)}}));
}

}  // namespace
