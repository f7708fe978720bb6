// One handle shared by eight threads, each with iterators of its own:
// lookups, suggestions, searches and names. What every thread finds is what one thread alone finds.
// Run under ThreadSanitizer in CI (a build of this test alone), where a data race in the handle
// fails it.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "gloss.h"
#include "library_fixture.h"

namespace {

// Everything a round of queries gives, in one list of lines.
std::vector<std::string> round_of_queries(const library_fixture& fixture, const gloss* g) {
  std::vector<std::string> lines;
  for (const char* word : {"open", "OPEN", "seek", "opne", "close", "*", "nothing"}) {
    looked_up found = fixture.lookup(g, word, GLOSS_ALL | GLOSS_ICASE | GLOSS_LINES);
    lines.push_back(std::to_string(found.status));
    lines.insert(lines.end(), found.topics.begin(), found.topics.end());
    named offered = fixture.suggest(g, word, 5);
    lines.insert(lines.end(), offered.names.begin(), offered.names.end());
  }
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"e"}, {"opens"}, {"more", "far"}, {"nothing"}}) {
    looked_up found = fixture.search(g, words);
    lines.push_back(std::to_string(found.status));
    lines.insert(lines.end(), found.topics.begin(), found.topics.end());
  }
  for (const char* prefix : {"", "o", "s"}) {
    named listed = fixture.names(g, prefix);
    lines.insert(lines.end(), listed.names.begin(), listed.names.end());
  }
  return lines;
}

TEST(LibraryThreads, ShareOneHandle) {
  library_fixture fixture;
  // Through the path, whose skipped indexes are decided when it opens.
  scoped_env path("GLOSSPATH", fixture.at("missing") + ":" + fixture.at("damaged") + ":" +
                                   fixture.at("one") + ":" + fixture.at("two") + ":" +
                                   fixture.at("changed"));
  gloss* g = nullptr;
  ASSERT_EQ(gloss_open(nullptr, 0, "C", 0, &g), GLOSS_OK);
  const std::vector<std::string> alone = round_of_queries(fixture, g);
  ASSERT_GT(alone.size(), 20u);

  constexpr int threads = 8, rounds = 25;
  std::vector<std::vector<std::string>> seen(threads);
  std::vector<std::thread> running;
  for (int t = 0; t < threads; ++t)
    running.emplace_back([&, t] {
      for (int r = 0; r < rounds; ++r) {
        std::vector<std::string> lines = round_of_queries(fixture, g);
        if (lines != alone) {
          seen[t] = std::move(lines);
          return;
        }
      }
      seen[t] = alone;
    });
  for (std::thread& thread : running) thread.join();
  for (int t = 0; t < threads; ++t) EXPECT_EQ(seen[t], alone) << "thread " << t;
  gloss_close(g);
}

}  // namespace
