#include "word_scan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "run_program.h"

namespace {

using namespace std::string_literals;

constexpr std::size_t none = std::string_view::npos;

TEST(FindIgnoringCase, FindsTheFirstMatchAtOrAfterStart) {
  const std::string long_text = std::string(40, '.') + "NeedLE" + std::string(40, '.') + "needle";
  const struct {
    std::string text, word;
    std::size_t start, found;
  } cases[] = {
      {"Hello World", "world", 0, 6},
      {"HELLO", "hello", 0, 0},
      {"abc", "abcd", 0, none},             // longer than the text
      {"aaaa", "aa", 1, 1},                 // overlapping places
      {"axyb ab", "ab", 0, 5},              // first and last byte fit, not the rest
      {"a-zb a_zb", "a_zb", 0, 5},          // the middle decides
      {long_text, "needle", 0, 40},         // among the sixteen-byte steps
      {long_text, "needle", 41, 86},        // in the bytes after the last whole step
      {"@[`{", "`{", 0, 2},                 // '@' and '`' differ by case bits, not letters
      {"\xC9t\xC9", "\xE9t\xE9", 0, none},  // only ASCII folds
      {"x", "x", 1, none},
  };
  for (const auto& c : cases)
    EXPECT_EQ(find_ignoring_case(c.text, c.word, c.start), c.found) << c.text << " / " << c.word;
}

struct topic {
  std::string name;
  std::int32_t offset;
};

struct scanned {
  scan_result result;
  std::vector<std::string> holding;  // names
};

scanned scan(const std::string& bytes, const std::vector<topic>& topics, std::string_view word) {
  scratch_dir dir;
  auto path = dir.write("help", bytes);
  help_reader reader;
  EXPECT_TRUE(reader.open(path.c_str()));
  std::vector<topic_record> records;
  std::vector<placed_key> order;
  for (const topic& t : topics) {
    topic_record record;
    std::memcpy(record.name.data(), t.name.data(), t.name.size());
    record.offset = t.offset;
    order.push_back(make_placed_key(t.offset, static_cast<std::uint32_t>(records.size())));
    records.push_back(record);
  }
  std::vector<std::size_t> holding;
  scanned out{scan_help_file(reader, placed_topics{records, order}, word, holding), {}};
  for (std::size_t i : holding) out.holding.push_back(topics[i].name);
  return out;
}

TEST(ScanHelpFile, FindsTheTopicsThatMayHoldTheWord) {
  const std::string file = "before foo\n: a\nfoo\n#\n: b\nbar FOO foo\n: c\nnothing\n: d\nlast fOo";
  const std::vector<topic> topics{{"a", 11}, {"b", 21}, {"c", 37}, {"d", 49}};
  const struct {
    std::string word;
    std::vector<std::string> holding;
  } cases[] = {
      {"foo", {"a", "b", "d"}},  // once each, and none for the text before the first topic
      {"nothing", {"c"}},
      {"b", {"b"}},  // a header's own bytes count: the display rules decide
      {"absent", {}},
  };
  for (const auto& [word, holding] : cases) {
    scanned got = scan(file, topics, word);
    EXPECT_EQ(got.result, scan_result::done) << word;
    EXPECT_EQ(got.holding, holding) << word;
  }
}

TEST(ScanHelpFile, CannotTellWhenHeadersAreNotWhereTheIndexPlacesThem) {
  const std::string x127(127, 'x');
  const struct {
    const char* what;
    std::string bytes;
    std::vector<topic> topics;
    scan_result result;
  } cases[] = {
      {"in place", ": a\nx\n: b\n", {{"a", 0}, {"b", 6}}, scan_result::done},
      {"CR LF lines", ": a\r\nx\r\n: b\r\n", {{"a", 0}, {"b", 8}}, scan_result::done},
      {"no newline after the last", ": a\n: b", {{"a", 0}, {"b", 4}}, scan_result::done},
      {"a final 0x1A", ": a\n: b\x1A", {{"a", 0}, {"b", 4}}, scan_result::done},
      {"another name there", ": a\nx\n: c\n", {{"a", 0}, {"b", 6}}, scan_result::cannot_tell},
      {"no header there", ": a\nx\n: b\n", {{"a", 0}, {"b", 5}}, scan_result::cannot_tell},
      {"a header that does not begin a line",
       x127 + ":b\n",
       {{"b", 127}},
       scan_result::cannot_tell},
      {"past the end", ": a\n", {{"a", 0}, {"b", 40}}, scan_result::cannot_tell},
      {"a negative offset", ": a\n", {{"a", 0}, {"b", -4}}, scan_result::cannot_tell},
      {"a NUL in the file", ": a\nx\0y\n"s, {{"a", 0}}, scan_result::cannot_tell},
  };
  for (const auto& c : cases) {
    scanned got = scan(c.bytes, c.topics, "x");
    EXPECT_EQ(got.result, c.result) << c.what;
    if (got.result != scan_result::done) {
      EXPECT_TRUE(got.holding.empty()) << c.what;
    }
  }
}

// The file is read a block at a time: a word or a header piece that a
// block ends in the middle of is found whole all the same.
TEST(ScanHelpFile, FindsWhatStraddlesTheBlocks) {
  constexpr std::size_t block = scan_block_size;
  const std::string word = "needle";
  // The first block ends in turn in each of the second header, the word
  // and the third header.
  for (std::size_t back = 1; back <= 24; ++back) {
    std::string bytes = ": first\n";
    bytes += std::string(block - back - bytes.size() - 1, 'f') + "\n";
    const auto header = static_cast<std::int32_t>(bytes.size());
    bytes += ": second\n" + word + "\n: third\nno\n";
    scanned got = scan(bytes, {{"first", 0}, {"second", header}, {"third", header + 16}}, word);
    EXPECT_EQ(got.result, scan_result::done) << back;
    EXPECT_EQ(got.holding, std::vector<std::string>{"second"}) << back;
  }
}

}  // namespace
