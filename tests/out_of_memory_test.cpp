// The programs that work on many threads (gloss through libgloss) run
// again and again under a limit of data that memory runs out in, at some
// point of some thread: whichever thread fails first, the run ends with
// the one message and the failure status, never by a signal or a hang,
// and leaves no file behind.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "random_corpus.h"
#include "resource_limit.h"
#include "run_program.h"

namespace {

std::set<std::string> names_in(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.insert(entry.path().filename().string());
  return names;
}

// How often each limit is tried: a failure on a worker while the caller
// unwound (a crash in about 1 of 100 runs on 15 CPUs) showed within this
// many runs of each, several times over.
constexpr int runs_a_limit = 40;

TEST(OutOfMemory, EndsWithItsMessageWhicheverThreadFails) {
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "the sanitizer's shadow memory takes more than the limit";
#endif
#endif
  std::mt19937_64 random(40);
  scratch_dir dir;
  dir.write("big.hlp", random_help_text(random, {.bytes = 8 << 20}, random_names(random, 2000)));
  // glossbind's notices are many: only its last line is its end.
  const struct {
    std::string program;
    std::vector<std::string> args;
    int success, failure;  // the statuses of a run that fits and of one that does not
    std::string message;
  } programs[] = {
      {GLOSSCHECK_PATH, {"big.hlp"}, 1, 2, "glosscheck: Cannot allocate memory.\n"},
      {GLOSSBIND_PATH, {"-o", "big", "big.hlp"}, 0, 1, "glossbind: Cannot allocate memory.\n"},
      // In the index just made: a search by a word that most topics hold.
      {GLOSS_PATH, {"-f", "big", "-k", "e"}, 0, 2, "gloss: Cannot allocate memory.\n"},
  };
  // From one where the first allocations fail to one where most runs fit.
  const int limits_kib[] = {4096, 6144, 8192, 10240, 16384, 30000};
  for (const auto& p : programs) {
    run_result unlimited = run_program(p.program, p.args, dir.path());
    ASSERT_EQ(unlimited.status, p.success) << p.program;
    const std::set<std::string> files = names_in(dir.path());
    const std::string index = p.program == GLOSSBIND_PATH ? dir.read("big") : "";
    for (int limit : limits_kib) {
      for (int i = 0; i < runs_a_limit; ++i) {
        std::string what = p.program + " under ulimit -d " + std::to_string(limit) + ", run " +
                           std::to_string(i + 1);
        run_result run =
            run_limited("-d " + std::to_string(limit), "", p.program, p.args, dir.path());
        ASSERT_TRUE(run.status == p.success || run.status == p.failure)
            << what << ": status " << run.status << ", "
            << run.err.substr(run.err.size() > 300 ? run.err.size() - 300 : 0);
        if (run.status == p.failure) {
          ASSERT_TRUE(run.err.ends_with(p.message)) << what << ": " << run.err;
          ASSERT_EQ(run.err.find(p.message), run.err.size() - p.message.size())
              << what << ": more than one message";
        } else {
          ASSERT_TRUE(run.out == unlimited.out && run.err == unlimited.err) << what;
        }
        ASSERT_EQ(names_in(dir.path()), files) << what << ": a file was left behind";
        if (!index.empty()) {
          ASSERT_TRUE(dir.read("big") == index) << what << ": the index changed";
        }
      }
    }
  }
}

}  // namespace
