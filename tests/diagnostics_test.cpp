/*
 * Checks the name that messages carry, the fatal functions that end a run, and xcalloc, which ends
 * it the same way when memory cannot be had. The name is shared state that outlives a test, so
 * each test that matches a message sets it first. EXPECT_EXIT runs its statement in a child
 * process and matches the exit status and standard error there, so a fatal call does not end the
 * test run.
 */
#include "diagnostics.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct name_case {
  std::string argv0;
  std::string name;
};

TEST(ProgramName, IsTheTextAfterTheLastSlash) {
  const name_case cases[] = {
      {"a/b/c", "c"}, {"c", "c"}, {"a/b/", ""}, {"/c", "c"}, {"a\\b", "a\\b"}, {"", ""},
  };
  for (const auto& c : cases) {
    set_program_name(c.argv0.c_str());
    EXPECT_EQ(std::string(program_name), c.name) << c.argv0;
  }
}

TEST(FatalDeathTest, PrefixesTheNameAndAlwaysAppendsAFullStop) {
  set_program_name("dir/tool");
  EXPECT_EXIT(fatal("done."), testing::ExitedWithCode(1), "^tool: done\\.\\.\n$");
  EXPECT_EXIT(fatal("%d (%s)", 3, "x"), testing::ExitedWithCode(1), "^tool: 3 \\(x\\)\\.\n$");
}

TEST(FatalDeathTest, WritesALongMessageWhole) {
  set_program_name("tool");
  std::string long_name(5000, 'n');
  // errno is set inside the statement, right before the call that reads it, so that nothing run in
  // between can change it.
  EXPECT_EXIT((errno = ENAMETOOLONG, fatal_file(long_name.c_str())), testing::ExitedWithCode(1),
              "^tool: File n{5000}: File name too long\\.\n$");
}

TEST(FatalDeathTest, NamesTheSystemErrorOrAnEndOfFile) {
  set_program_name("tool");
  EXPECT_EXIT((errno = ENOENT, fatal_file("x")), testing::ExitedWithCode(1),
              "^tool: File x: No such file or directory\\.\n$");
  EXPECT_EXIT((errno = 0, fatal_file("x")), testing::ExitedWithCode(1),
              "^tool: File x: Unexpected end of file\\.\n$");
  EXPECT_EXIT((errno = ENOMEM, fatal_errno()), testing::ExitedWithCode(1),
              "^tool: Cannot allocate memory\\.\n$");
}

// calloc may return null for an empty block, which a caller would take for a failure.
TEST(Xcalloc, GivesZeroedBlocksAlsoForACountOfZero) {
  void* empty = xcalloc(0, 40);
  EXPECT_NE(empty, nullptr);
  std::free(empty);
  auto* block = static_cast<unsigned char*>(xcalloc(3, 40));
  for (int i = 0; i < 120; ++i) EXPECT_EQ(block[i], 0);
  std::free(block);
}

TEST(XcallocDeathTest, TreatsAnOverflowingProductAsAnAllocationFailure) {
  set_program_name("tool");
  // With a 64-bit size_t the product is (2^61 - 1) * 40, well past 2^64.
  EXPECT_EXIT(xcalloc(SIZE_MAX / 8, 40), testing::ExitedWithCode(1),
              "^tool: Cannot allocate memory\\.\n$");
  // A sanitizer may warn before the allocation fails; the message follows.
  EXPECT_EXIT(xcalloc(static_cast<std::size_t>(-1), 1), testing::ExitedWithCode(1),
              "tool: Cannot allocate memory\\.\n$");
}

}  // namespace
