/*
 * Sorts the same 20000 records from several starting orders and compares the names with a list
 * sorted beforehand. Each case takes a fresh copy of that list, disorders it in place and hands it
 * to sort_by_name. The disorders only rearrange records, so the sorted list stays the right answer
 * for each.
 */
#include "name_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<topic_record> sorted_records(std::size_t count) {
  std::vector<std::string> names;
  // 100003 is prime, so the names are distinct for any count up to it; i = 13 gives 102947 %
  // 100003 = 2944.
  for (std::size_t i = 0; i < count; ++i) names.push_back(std::to_string(i * 7919 % 100003));
  std::sort(names.begin(), names.end());
  std::vector<topic_record> records(count);
  for (std::size_t i = 0; i < count; ++i)
    std::memcpy(records[i].name.data(), names[i].data(), names[i].size());
  return records;
}

// The index to counts after the removal: with 3 records, moving 0 to 2 inserts at the end of the
// remaining 2. Both indexes must be below the size.
void move_to(std::vector<topic_record>& records, std::size_t from, std::size_t to) {
  topic_record record = records[from];
  records.erase(records.begin() + static_cast<long>(from));
  records.insert(records.begin() + static_cast<long>(to), record);
}

struct disorder_case {
  const char* what;
  std::function<void(std::vector<topic_record>&, std::mt19937&)> disorder;
};

const disorder_case disorder_cases[] = {
    {"sorted", [](auto&, auto&) {}},
    {"reversed", [](auto& r, auto&) { std::reverse(r.begin(), r.end()); }},
    {"shuffled", [](auto& r, auto& random) { std::shuffle(r.begin(), r.end(), random); }},
    {"adjacent pairs swapped",
     [](auto& r, auto&) {
       // One swap in each hundred records, 200 in all for 20000.
       for (std::size_t i = 0; i + 1 < r.size(); i += 100) std::swap(r[i], r[i + 1]);
     }},
    {"a few moved anywhere",
     [](auto& r, auto& random) {
       for (int i = 0; i < 50; ++i) move_to(r, random() % r.size(), random() % r.size());
     }},
    {"the highest first", [](auto& r, auto&) { move_to(r, r.size() - 1, 0); }},
    {"the lowest last", [](auto& r, auto&) { move_to(r, 0, r.size() - 1); }},
    {"a fifth moved anywhere",
     [](auto& r, auto& random) {
       for (std::size_t i = 0; i < r.size() / 5; ++i)
         move_to(r, random() % r.size(), random() % r.size());
     }},
};

TEST(SortByName, SortsEveryKindOfDisorder) {
  const std::vector<topic_record> sorted = sorted_records(20000);
  for (const auto& c : disorder_cases) {
    // Seeded anew for each case, so a case's disorder does not depend on those run before it.
    std::mt19937 random(1);
    std::vector<topic_record> records = sorted;
    c.disorder(records, random);
    sort_by_name(records);
    EXPECT_TRUE(
        std::equal(records.begin(), records.end(), sorted.begin(),
                   [](const topic_record& a, const topic_record& b) { return a.name == b.name; }))
        << c.what;
  }
}

}  // namespace
