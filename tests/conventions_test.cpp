// The conventions that all five programs keep on their command lines:
// --help and --version, usage errors that name what is wrong, and the name
// each one gives itself in its messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_name.h"
#include "run_program.h"

namespace {

// Checked from two sides: the help of gloss must begin with this text, and each of its usage
// errors below must end with it, so a changed option line needs one change here. The closing
// newline lets a row put it straight after its message line.
const std::string gloss_synopsis =
    "usage: gloss [-a] [-i] [-f index]... [--app=name] word...\n"
    "       gloss -k [-f index]... [--app=name] word...\n"
    "       gloss -l [-f index]... [--app=name] [prefix]\n"
    "       gloss -w [-f index]... [--app=name] [word...]\n"
    "       gloss -h | --help\n"
    "       gloss -V | --version\n";
const std::string list_synopsis =
    "usage: glosslist [-f] index [prefix]\n"
    "       glosslist -h | --help\n"
    "       glosslist -V | --version\n";
const std::string check_synopsis =
    "usage: glosscheck file...\n"
    "       glosscheck -h | --help\n"
    "       glosscheck -V | --version\n";
// No newline at the end, unlike the synopses above: --help prints the text and a newline, while
// the fatal usage message puts a full stop first, so the rows below append "\n" or ".\n"
// themselves.
const std::string bind_usage =
    "usage:\tglossbind [-o file] file ...\n"
    "    -o\toutput index to file (default: standard output)";
// The naming test at the end spells this text out again with NAME for the program, since the usage
// shown there follows argv[0].
const std::string peek_usage = "usage: glosspeek file word [word...]";

// One program with what its --help and --version must print. Both option lists need at least one
// entry: the full disk test takes back() of each, which is undefined for an empty vector.
struct program_case {
  const char* program;
  std::string name;
  std::vector<std::string> help_options;
  std::vector<std::string> version_options;
  std::string help;         // what --help prints first...
  bool help_whole = false;  // ...or all that it prints
};

// The rows copy the strings above at start-up, and the globals of one source file are initialised
// in the order of their definitions, so the table must stay below them: moved up, it would read
// strings not yet constructed. The rows with a synopsis pin just the start of the help, up to the
// blank line after it or, for gloss, up to its first option.
const program_case programs[] = {
    {GLOSS_PATH, "gloss", {"-h", "--help"}, {"-V", "--version"}, gloss_synopsis + "\n  -a, --all"},
    {GLOSSLIST_PATH, "glosslist", {"-h", "--help"}, {"-V", "--version"}, list_synopsis + "\n"},
    {GLOSSCHECK_PATH, "glosscheck", {"-h", "--help"}, {"-V", "--version"}, check_synopsis + "\n"},
    // Their -h and lack of options stay as scripts know them; see below.
    {GLOSSBIND_PATH, "glossbind", {"--help"}, {"--version"}, bind_usage + "\n", true},
    {GLOSSPEEK_PATH, "glosspeek", {"--help"}, {"--version"}, peek_usage + "\n", true},
};

TEST(OurPrograms, GiveTheirUsageAndVersionOnStandardOutput) {
  scratch_dir dir;
  for (const program_case& c : programs) {
    for (const std::string& option : c.help_options) {
      run_result result = run_program(c.program, {option}, dir.path());
      EXPECT_EQ(result.status, 0) << c.name << " " << option;
      // Cutting the output to the expected length leaves the later help text free to change;
      // output that is too short stays as it is and fails the comparison. With help_whole set, a
      // single extra byte fails too.
      EXPECT_EQ(c.help_whole ? result.out : result.out.substr(0, c.help.size()), c.help)
          << c.name << " " << option;
      EXPECT_EQ(result.err, "") << c.name << " " << option;
    }
    for (const std::string& option : c.version_options) {
      run_result result = run_program(c.program, {option}, dir.path());
      EXPECT_EQ(result.status, 0) << c.name << " " << option;
      // The literals beside GLOSS_VERSION are joined to it before the + runs, so the macro has to
      // be a string literal.
      EXPECT_EQ(result.out, c.name + " " GLOSS_VERSION "\n") << c.name << " " << option;
      EXPECT_EQ(result.err, "") << c.name << " " << option;
    }
  }
}

// A failed write of the usage is an error like any other.
TEST(OurPrograms, ReportAFullDiskForTheirUsageAndVersion) {
  scratch_dir dir;
  for (const program_case& c : programs) {
    // back() picks the long forms, --help and --version, which stand last in their lists.
    for (const std::string& option : {c.help_options.back(), c.version_options.back()}) {
      // Writes to /dev/full fail with ENOSPC, but stdio buffers a text this short, so the error
      // may come up only when the stream is flushed at the end. A program that ignored that flush
      // would exit with 0 here.
      run_result result =
          run_program(c.program, {option}, dir.path(), {.stdout_path = "/dev/full"});
      // The status of a failed write is 1 in some of the programs and 2 in others, so any nonzero
      // one passes.
      EXPECT_NE(result.status, 0) << c.name << " " << option;
      EXPECT_EQ(result.err, c.name + ": No space left on device.\n") << c.name << " " << option;
    }
  }
}

// One command line that must be refused. case_name builds a std::string from what, so it must not
// be null.
struct usage_case {
  const char* what;
  const char* program;
  std::vector<std::string> args;
  // 1 from glossbind, glosspeek and glosslist, 2 from gloss and glosscheck.
  int status;
  std::string err;
};

// Joined from the strings above at start-up, so this table has to follow them as well. In the row
// for -' the hint must survive being pasted into a shell: '-'\''' is read as the quoted dash, an
// escaped quote and an empty quoted part, which together give -' again.
const usage_case usage_cases[] = {
    // glossbind and glosspeek answer --help and --version only alone.
    {"glossbind -h stays a fatal usage",
     GLOSSBIND_PATH,
     {"-h"},
     1,
     "glossbind: " + bind_usage + ".\n"},
    {"glossbind --help with a file",
     GLOSSBIND_PATH,
     {"--help", "a"},
     1,
     "glossbind: illegal option.\n"},
    {"glossbind --version with a file",
     GLOSSBIND_PATH,
     {"--version", "a"},
     1,
     "glossbind: illegal option.\n"},
    {"glossbind -V", GLOSSBIND_PATH, {"-V"}, 1, "glossbind: illegal option.\n"},
    {"glosspeek --help with a word is an index",
     GLOSSPEEK_PATH,
     {"--help", "w"},
     1,
     "glosspeek: File --help: No such file or directory.\n"},
    {"glosspeek -h", GLOSSPEEK_PATH, {"-h"}, 1, "glosspeek: " + peek_usage + ".\n"},

    {"gloss: an unknown letter says how to look it up",
     GLOSS_PATH,
     {"-o"},
     2,
     "gloss: unknown option -o; to look up \"-o\", type: gloss -- -o\n" + gloss_synopsis},
    {"gloss: the letter in a cluster",
     GLOSS_PATH,
     {"-ax", "w"},
     2,
     "gloss: unknown option -x; to look up \"-x\", type: gloss -- -x\n" + gloss_synopsis},
    {"gloss: an unknown long option, whole",
     GLOSS_PATH,
     {"w", "--colour=auto"},
     2,
     "gloss: unknown option --colour=auto; to look up \"--colour=auto\", type: gloss -- "
     "--colour=auto\n" +
         gloss_synopsis},
    {"gloss: --sort and --color only with -k",
     GLOSS_PATH,
     {"-l", "--sort=name"},
     2,
     "gloss: --sort and --color only go with -k.\n" + gloss_synopsis},
    {"gloss: --color of an unknown kind",
     GLOSS_PATH,
     {"-k", "--color=red", "x"},
     2,
     "gloss: --color takes auto, always or never.\n" + gloss_synopsis},
    {"gloss: a word the shell reads otherwise is quoted",
     GLOSS_PATH,
     {"-$"},
     2,
     "gloss: unknown option -$; to look up \"-$\", type: gloss -- '-$'\n" + gloss_synopsis},
    {"gloss: a quote in the word",
     GLOSS_PATH,
     {"-'"},
     2,
     "gloss: unknown option -'; to look up \"-'\", type: gloss -- '-'\\'''\n" + gloss_synopsis},
    {"gloss: a missing argument",
     GLOSS_PATH,
     {"w", "-f"},
     2,
     "gloss: option -f needs an argument.\n" + gloss_synopsis},
    {"gloss: a missing argument of a long option",
     GLOSS_PATH,
     {"w", "--index"},
     2,
     "gloss: option --index needs an argument.\n" + gloss_synopsis},
    {"gloss: an argument where none is taken",
     GLOSS_PATH,
     {"--all=yes", "w"},
     2,
     "gloss: option --all takes no argument.\n" + gloss_synopsis},
    {"gloss: an abbreviation of two options",
     GLOSS_PATH,
     {"--i", "w"},
     2,
     "gloss: option --i is ambiguous.\n" + gloss_synopsis},
    {"gloss: no word", GLOSS_PATH, {}, 2, "gloss: no word given.\n" + gloss_synopsis},
    {"gloss: two modes",
     GLOSS_PATH,
     {"-k", "-l", "w"},
     2,
     "gloss: -k, -l and -w cannot be combined.\n" + gloss_synopsis},
    {"gloss: a lookup option with a mode",
     GLOSS_PATH,
     {"-w", "-i", "w"},
     2,
     "gloss: -a and -i only go with a lookup.\n" + gloss_synopsis},
    {"gloss: an application named by a path",
     GLOSS_PATH,
     {"--app=../calc", "w"},
     2,
     "gloss: --app takes the name of a program, without a slash.\n" + gloss_synopsis},
    {"gloss: an application and an index",
     GLOSS_PATH,
     {"--app=calc", "-f", "calc.idx", "w"},
     2,
     "gloss: --app and -f go alone.\n" + gloss_synopsis},
    {"gloss: -l with two prefixes",
     GLOSS_PATH,
     {"-l", "a", "b"},
     2,
     "gloss: -l takes at most one prefix.\n" + gloss_synopsis},

    {"glosslist: an unknown option",
     GLOSSLIST_PATH,
     {"-x", "lib"},
     1,
     "glosslist: unknown option -x.\n" + list_synopsis},
    {"glosslist: an unknown long option",
     GLOSSLIST_PATH,
     {"--fils", "lib"},
     1,
     "glosslist: unknown option --fils.\n" + list_synopsis},
    {"glosslist: no index", GLOSSLIST_PATH, {}, 1, "glosslist: no index given.\n" + list_synopsis},
    {"glosslist: three operands",
     GLOSSLIST_PATH,
     {"lib", "a", "b"},
     1,
     "glosslist: more than an index and a prefix given.\n" + list_synopsis},
    {"glosslist: -f with a prefix",
     GLOSSLIST_PATH,
     {"-f", "lib", "a"},
     1,
     "glosslist: -f takes no prefix.\n" + list_synopsis},

    {"glosscheck: an unknown option",
     GLOSSCHECK_PATH,
     {"-x", "a"},
     2,
     "glosscheck: unknown option -x.\n" + check_synopsis},
    {"glosscheck: no file",
     GLOSSCHECK_PATH,
     {},
     2,
     "glosscheck: no file given.\n" + check_synopsis},
};

// Each row is a test of its own, so a command line that fails does not hide the ones after it.
class UsageCase : public testing::TestWithParam<usage_case> {};

TEST_P(UsageCase, SaysWhatIsWrong) {
  const usage_case& c = GetParam();
  // Nothing is written into this folder, so operands such as lib or calc.idx name no file: a
  // program that opened its files before it checked the command line would complain of a missing
  // file instead. The glosspeek row with --help and a word needs that too, for its message.
  scratch_dir dir;
  expect_run(run_program(c.program, c.args, dir.path()), c.status, "", c.err, c.what);
}

// gtest takes only letters, digits and underscores in these names, so case_name replaces the rest
// and adds the row number: "glossbind -V", the fourth row, becomes glossbind__V_3.
INSTANTIATE_TEST_SUITE_P(CommandLines, UsageCase, testing::ValuesIn(usage_cases), case_name());

// Every message begins with the last part of argv[0], whatever path the
// program was started by; NAME stands for it below.
TEST(OurPrograms, NameThemselvesByTheLastPartOfTheirPath) {
  struct naming_case {
    const char* program;
    std::vector<std::string> args;
    std::string err;
  };
  // Usage errors and missing files both, since either message could be built without the shared
  // name. The glosspeek rows hold NAME twice: the usage text itself follows argv[0] too.
  const naming_case programs_run[] = {
      {GLOSSBIND_PATH, {"-x"}, "NAME: illegal option.\n"},
      {GLOSSPEEK_PATH, {}, "NAME: usage: NAME file word [word...].\n"},
      {GLOSSPEEK_PATH, {"lib"}, "NAME: usage: NAME file word [word...].\n"},
      {GLOSSLIST_PATH, {"nope"}, "NAME: File nope: No such file or directory.\n"},
      {GLOSSCHECK_PATH, {"nope"}, "NAME: File nope: No such file or directory.\n"},
      {GLOSS_PATH, {"-f", "nope", "w"}, "NAME: File nope: No such file or directory.\n"},
  };
  // Each pair is an argv[0] and the name expected from it. A path that ends in a slash has an
  // empty last part, so its message begins with the colon.
  const std::pair<std::string, std::string> argv0s[] = {{"a/b/c", "c"}, {"c", "c"}, {"a/b/", ""}};
  scratch_dir dir;
  for (const auto& [program, args, err] : programs_run) {
    for (const auto& [argv0, name] : argv0s) {
      std::string expected = err;
      // The search starts again from the front after each replacement, which ends only because no
      // name used here contains NAME. For c, "NAME: usage: NAME file" becomes "c: usage: c file".
      for (std::size_t at; (at = expected.find("NAME")) != std::string::npos;)
        expected.replace(at, 4, name);
      // argv0 changes only what the program is told it is called; the file that runs is still
      // program.
      run_result result = run_program(program, args, dir.path(), {.argv0 = argv0});
      EXPECT_EQ(result.err, expected) << program << " as " << argv0;
    }
  }
}

}  // namespace
