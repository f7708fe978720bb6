#include "topic_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

topic_record make_record(const std::string& name, std::int32_t offset = 0) {
  topic_record record;
  std::memcpy(record.name.data(), name.data(), name.size());
  record.offset = offset;
  return record;
}

std::vector<std::string> names_of(const std::vector<topic_record>& records) {
  std::vector<std::string> names;
  for (const auto& r : records) names.emplace_back(record_name(r));
  return names;
}

// A table that keeps what it reports: redefinitions and the final order.
struct recorded_table {
  std::vector<topic_record> redefined;
  std::vector<topic_record> first_of_redefined;
  topic_table table{[this](const topic_record& again, const topic_record& first) {
    redefined.push_back(again);
    first_of_redefined.push_back(first);
  }};

  std::vector<topic_record> in_order() {
    std::vector<topic_record> records;
    table.for_each_in_order([&](const topic_record& r) { records.push_back(r); });
    return records;
  }
};

TEST(TopicTable, KeepsTheFirstDefinitionAndSortsByUnsignedBytes) {
  recorded_table t;
  const std::pair<const char*, int> inserts[] = {
      {"b", 1}, {"ab", 2}, {"a", 3}, {"ab", 4}, {"\xE9", 5}, {"Open", 6}, {"open", 7}, {"b", 8},
  };
  for (const auto& [name, offset] : inserts) t.table.insert(make_record(name, offset));
  t.table.flush();
  EXPECT_EQ(t.table.size(), 6u);
  EXPECT_EQ(names_of(t.redefined), (std::vector<std::string>{"ab", "b"}));
  EXPECT_EQ(t.redefined[0].offset, 4);
  EXPECT_EQ(t.first_of_redefined[0].offset, 2);  // the first "ab"
  EXPECT_EQ(t.first_of_redefined[1].offset, 1);  // the first "b"

  auto records = t.in_order();
  EXPECT_EQ(names_of(records), (std::vector<std::string>{"Open", "a", "ab", "b", "open", "\xE9"}));
  EXPECT_EQ(records[2].offset, 2);
}

TEST(TopicTable, EmptyTableVisitsNothing) {
  recorded_table t;
  EXPECT_TRUE(t.in_order().empty());
}

// Enough names for many chunks of records and several growths of the hash
// index, in name order, reverse order and shuffled, each defined twice:
// every second definition is reported, in insert order.
TEST(TopicTable, ManyNamesInAnyOrderComeOutSortedAndUnique) {
  std::vector<std::string> names;
  for (int i = 0; i < 200000; ++i) names.push_back("topic" + std::to_string(i));
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());

  std::vector<std::string> reversed(sorted.rbegin(), sorted.rend());
  std::vector<std::string> shuffled = names;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(42));
  for (const auto* order : {&sorted, &reversed, &shuffled}) {
    recorded_table t;
    for (int pass = 0; pass < 2; ++pass)
      for (const auto& name : *order) t.table.insert(make_record(name, pass));
    auto records = t.in_order();
    ASSERT_EQ(names_of(records), sorted);
    EXPECT_TRUE(std::all_of(records.begin(), records.end(),
                            [](const topic_record& r) { return r.offset == 0; }));
    EXPECT_EQ(names_of(t.redefined), *order);
    EXPECT_EQ(names_of(t.first_of_redefined), *order);  // the kept one, found again
    EXPECT_TRUE(std::all_of(t.first_of_redefined.begin(), t.first_of_redefined.end(),
                            [](const topic_record& r) { return r.offset == 0; }));
  }
}

}  // namespace

namespace {

// Names of every length over bytes that sort differently as signed chars,
// many of them prefixes of others: the order must be strcmp's on unsigned
// bytes, however the table sorts.
TEST(TopicTable, OrdersAnyBytesAsUnsignedWithPrefixesFirst) {
  const std::string alphabet =
      "\x01"
      "a"
      "b"
      "\x7F"
      "\x80"
      "\xE9"
      "\xFF";
  std::mt19937 random(7);
  std::set<std::string> names;
  while (names.size() < 20000) {
    std::string name(1 + random() % 31, ' ');
    for (char& c : name) c = alphabet[random() % alphabet.size()];
    names.insert(name.substr(0, 1 + random() % name.size()));
    names.insert(name);
  }
  std::vector<std::string> shuffled(names.begin(), names.end());
  std::shuffle(shuffled.begin(), shuffled.end(), random);
  recorded_table t;
  for (const auto& name : shuffled) t.table.insert(make_record(name));

  std::vector<std::string> expected(names.begin(), names.end());
  std::sort(expected.begin(), expected.end(),
            [](const std::string& a, const std::string& b) { return compare_names(a, b) < 0; });
  EXPECT_EQ(names_of(t.in_order()), expected);
}

}  // namespace
