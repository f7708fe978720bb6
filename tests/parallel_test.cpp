// Work spread over the CPUs: the parallel sort gives what std::sort gives,
// on one CPU, on two and on all of them.
#include "parallel.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

struct item {
  std::uint32_t key, place;
};

// As the search orders its topics: by a key of many ties, then by place.
bool item_before(const item& a, const item& b) {
  return a.key != b.key ? a.key < b.key : a.place < b.place;
}

// Runs on the CPUs of the set while it lives (the threads of run_parallel
// take them from the calling thread).
class cpus_kept {
 public:
  explicit cpus_kept(const cpu_set_t& set) {
    sched_getaffinity(0, sizeof saved_, &saved_);
    sched_setaffinity(0, sizeof set, &set);
  }
  ~cpus_kept() { sched_setaffinity(0, sizeof saved_, &saved_); }
  cpus_kept(const cpus_kept&) = delete;
  cpus_kept& operator=(const cpus_kept&) = delete;

 private:
  cpu_set_t saved_;
};

// The process's CPUs: the first one, the first two, all of them.
std::vector<cpu_set_t> cpu_sets() {
  cpu_set_t all;
  sched_getaffinity(0, sizeof all, &all);
  std::vector<cpu_set_t> sets;
  cpu_set_t some;
  CPU_ZERO(&some);
  for (int cpu = 0; cpu < CPU_SETSIZE && sets.size() < 2; ++cpu) {
    if (!CPU_ISSET(cpu, &all)) continue;
    CPU_SET(cpu, &some);
    sets.push_back(some);
  }
  sets.push_back(all);
  return sets;
}

TEST(ParallelSort, SortsAsStdSortOnAnyNumberOfCpus) {
  // Sizes about the least range that is split, and ones of many blocks
  // whose items are far from their places: runs the wrong way, ties of
  // the key broken by the place, the smallest or largest items first.
  using u64 = std::uint64_t;
  const struct {
    std::string what;
    std::size_t size;
    u64 (*key)(u64 at, u64 size, u64 noise);
  } cases[] = {
      {"none", 0, [](u64, u64, u64) { return u64{0}; }},
      {"one", 1, [](u64, u64, u64) { return u64{7}; }},
      {"below a split", 8191, [](u64, u64, u64 noise) { return noise % 100; }},
      {"a split", 8192, [](u64, u64, u64 noise) { return noise % 100; }},
      {"random keys", 700000, [](u64, u64, u64 noise) { return noise; }},
      {"few keys", 700000, [](u64, u64, u64 noise) { return noise % 3; }},
      {"one key", 300000, [](u64, u64, u64) { return u64{5}; }},
      {"sorted", 700000, [](u64 at, u64, u64) { return at; }},
      {"reversed", 700000, [](u64 at, u64 size, u64) { return size - at; }},
      {"organ pipe", 700000, [](u64 at, u64 size, u64) { return std::min(at, size - at); }},
      {"saw teeth", 700000, [](u64 at, u64, u64) { return at % 1000; }},
  };
  for (const auto& c : cases) {
    std::mt19937 random(42);
    std::vector<item> items(c.size);
    for (std::size_t i = 0; i < c.size; ++i)
      items[i] = {static_cast<std::uint32_t>(c.key(i, c.size, random())),
                  static_cast<std::uint32_t>(random())};
    std::vector<item> expected = items;
    std::sort(expected.begin(), expected.end(), item_before);
    for (const cpu_set_t& set : cpu_sets()) {
      cpus_kept kept(set);
      std::vector<item> sorted = items;
      parallel_sort(std::span(sorted), item_before);
      EXPECT_TRUE(std::equal(
          sorted.begin(), sorted.end(), expected.begin(), expected.end(),
          [](const item& a, const item& b) { return a.key == b.key && a.place == b.place; }))
          << c.what << " on " << CPU_COUNT(&set) << " CPUs";
    }
  }
}

}  // namespace
