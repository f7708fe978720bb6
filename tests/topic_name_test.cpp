/*
 * Checks topic_name and is_topic_header on single pieces, with and without a line end.
 */
#include "topic_name.h"

#include <gtest/gtest.h>

#include <string>

#include "index_format.h"

namespace {

using namespace std::string_literals;

struct name_case {
  std::string piece;
  std::string name;
};

// A piece with a NUL inside needs the s suffix: a plain literal would stop at the NUL, and
// ":\0name\n" would test no more than ":" does.
const name_case name_cases[] = {
    {": printf\n", "printf"},
    {":printf\n", "printf"},
    {":\tprintf\n", "printf"},
    {":  \t two words\n", "two"},
    {":name", "name"},
    {":\fname\n", "\fname"},
    {":\vname\n", "\vname"},
    {":a\rb\n", "a\rb"},
    {":caf\xE9 x\n", "caf\xE9"},
    {":ab\0cd\n"s, "ab"},
    {":\n", ""},
    {":   \t\n", ""},
    {":", ""},
    {":\0name\n"s, ""},
};

TEST(TopicName, FollowsTheNameRule) {
  for (const auto& c : name_cases)
    EXPECT_EQ(topic_name(c.piece), c.name) << testing::PrintToString(c.piece);
}

TEST(TopicName, OnlyAColonOpensATopic) {
  EXPECT_TRUE(is_topic_header(":x\n"));
  EXPECT_FALSE(is_topic_header(" :x\n"));
  EXPECT_FALSE(is_topic_header("x:\n"));
  EXPECT_FALSE(is_topic_header(""));
}

}  // namespace
