#include "topic_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

topic_record make_record(const std::string& name, std::int32_t offset = 0) {
  topic_record record;
  std::memcpy(record.name.data(), name.data(), name.size());
  record.offset = offset;
  return record;
}

std::vector<topic_record> in_order(topic_table& table) {
  std::vector<topic_record> records;
  table.for_each_in_order([&](const topic_record& r) { records.push_back(r); });
  return records;
}

std::vector<std::string> names_of(const std::vector<topic_record>& records) {
  std::vector<std::string> names;
  for (const auto& r : records) names.emplace_back(record_name(r));
  return names;
}

TEST(TopicTable, KeepsTheFirstDefinitionAndSortsByUnsignedBytes) {
  topic_table table;
  EXPECT_TRUE(table.insert(make_record("b", 1)));
  EXPECT_TRUE(table.insert(make_record("ab", 2)));
  EXPECT_TRUE(table.insert(make_record("a", 3)));
  EXPECT_FALSE(table.insert(make_record("ab", 4)));
  EXPECT_TRUE(table.insert(make_record("\xE9", 5)));
  EXPECT_TRUE(table.insert(make_record("Open", 6)));
  EXPECT_TRUE(table.insert(make_record("open", 7)));
  EXPECT_EQ(table.size(), 6u);

  auto records = in_order(table);
  EXPECT_EQ(names_of(records), (std::vector<std::string>{"Open", "a", "ab", "b", "open", "\xE9"}));
  EXPECT_EQ(records[2].offset, 2);
}

TEST(TopicTable, EmptyTableVisitsNothing) {
  topic_table table;
  EXPECT_TRUE(in_order(table).empty());
}

// Enough names for many chunks of records and several growths of the hash
// index, in name order, reverse order and shuffled, each with every name
// defined twice.
TEST(TopicTable, ManyNamesInAnyOrderComeOutSortedAndUnique) {
  std::vector<std::string> names;
  for (int i = 0; i < 200000; ++i) names.push_back("topic" + std::to_string(i));
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());

  std::vector<std::string> reversed(sorted.rbegin(), sorted.rend());
  std::vector<std::string> shuffled = names;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(42));
  for (const auto* order : {&sorted, &reversed, &shuffled}) {
    topic_table table;
    for (int pass = 0; pass < 2; ++pass)
      for (std::size_t i = 0; i < order->size(); ++i)
        EXPECT_EQ(table.insert(make_record((*order)[i], pass)), pass == 0);
    auto records = in_order(table);
    ASSERT_EQ(names_of(records), sorted);
    EXPECT_TRUE(std::all_of(records.begin(), records.end(),
                            [](const topic_record& r) { return r.offset == 0; }));
  }
}

}  // namespace
