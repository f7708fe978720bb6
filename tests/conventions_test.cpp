// The conventions of our own programs for people: --help prints the usage
// on standard output with status 0, -h too; --version and -V the version.
#include <gtest/gtest.h>

#include <string>

#include "run_program.h"

namespace {

struct program_case {
  const char* program;
  std::string usage;  // the first line of the usage
  std::string version;
};

const program_case programs[] = {
    {GLOSS_PATH, "usage: gloss [-a] [-i] [-f index]... word...\n", "gloss " GLOSS_VERSION "\n"},
    {GLOSSLIST_PATH, "usage: glosslist [-f] index [prefix]\n", "glosslist " GLOSS_VERSION "\n"},
    {GLOSSCHECK_PATH,
     "usage: glosscheck file...     check help text files (- reads standard input)\n",
     "glosscheck " GLOSS_VERSION "\n"},
};

TEST(OurPrograms, GiveTheirUsageAndVersionOnStandardOutput) {
  scratch_dir dir;
  for (const auto& [program, usage, version] : programs) {
    for (const char* option : {"-h", "--help"}) {
      run_result result = run_program(program, {option}, dir.path());
      EXPECT_EQ(result.status, 0) << program << " " << option;
      EXPECT_EQ(result.out.substr(0, usage.size()), usage) << program << " " << option;
      EXPECT_EQ(result.err, "") << program << " " << option;
    }
    for (const char* option : {"-V", "--version"}) {
      run_result result = run_program(program, {option}, dir.path());
      EXPECT_EQ(result.status, 0) << program << " " << option;
      EXPECT_EQ(result.out, version) << program << " " << option;
    }
  }
}

}  // namespace
