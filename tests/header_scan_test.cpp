#include "header_scan.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "case_name.h"
#include "run_program.h"
#include "topic_name.h"

namespace {

using namespace std::string_literals;
using found_map = std::map<std::string, std::int64_t>;

// The first header of each name, read piece by piece from the start.
found_map read_piece_by_piece(const std::string& path, const std::vector<std::string>& names) {
  help_reader reader;
  EXPECT_TRUE(reader.open(path.c_str()));
  found_map first;
  piece header;
  std::string_view name;
  while (next_topic(reader, header, name) == help_reader::result::piece)
    if (std::find(names.begin(), names.end(), name) != names.end())
      first.try_emplace(std::string(name), header.offset);
  return first;
}

found_map scanned(const std::string& path, const std::vector<std::string>& names,
                  const header_scan_options& options) {
  help_reader reader;
  EXPECT_TRUE(reader.open(path.c_str()));
  std::unordered_set<std::string_view> wanted(names.begin(), names.end());
  header_offsets found;
  EXPECT_TRUE(find_first_headers(reader, wanted, found, options));
  return found_map(found.begin(), found.end());
}

// Lines of every length, many of them headers, some names again, with LF
// and CR LF, blanks, NULs, lone CRs and colons inside lines; a final 0x1A
// or none.
std::string random_headers(std::mt19937& random, std::size_t size) {
  static const std::string filler = "ab:#  \t\r\0x"s;
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  std::string text;
  while (text.size() < size) {
    std::string line;
    if (pick(3) == 0) line = pick(2) ? ": " : ":";
    if (pick(4) == 0) line += std::string(pick(3), ' ');
    std::size_t length = pick(6) == 0 ? pick(400) : pick(40);
    for (std::size_t i = 0; i < length; ++i)
      line += pick(8) == 0 ? filler[pick(filler.size())] : "nmo"[pick(3)];
    text += line + (pick(3) == 0 ? "\r\n" : "\n");
  }
  if (pick(3) == 0) text.pop_back();
  if (pick(3) == 0) text += '\x1A';
  return text;
}

// Every name that reading piece by piece finds, and some that it does not.
std::vector<std::string> names_in(const std::string& path) {
  help_reader reader;
  EXPECT_TRUE(reader.open(path.c_str()));
  std::vector<std::string> names{"", "absent", "n\r"};
  piece header;
  std::string_view name;
  while (next_topic(reader, header, name) == help_reader::result::piece) names.emplace_back(name);
  return names;
}

const header_scan_options option_cases[] = {
    {1, 1, 1},    {2, 7, 3},      {63, 64, 2},
    {64, 100, 4}, {127, 1, 1},    {128, 4096, 3},
    {129, 50, 8}, {1000, 300, 2}, {std::int64_t{1} << 20, 1 << 16, 0},
};

TEST(HeaderScan, FindsWhatReadingPieceByPieceFinds) {
  scratch_dir dir;
  for (unsigned seed = 1; seed <= 40; ++seed) {
    std::mt19937 random(seed);
    std::string path = dir.write("help", random_headers(random, 200 + random() % 6000));
    std::vector<std::string> all = names_in(path);
    // All the names, and a few of them, so that the read may stop early.
    std::vector<std::string> few;
    for (const std::string& name : all)
      if (random() % 8 == 0) few.push_back(name);
    for (const std::vector<std::string>& names : {all, few}) {
      found_map expected = read_piece_by_piece(path, names);
      for (const header_scan_options& options : option_cases)
        ASSERT_EQ(scanned(path, names, options), expected)
            << "seed " << seed << ", chunks of " << options.chunk_size << ", blocks of "
            << options.block_size << ", " << options.threads << " threads";
    }
  }
}

// Cuts of long lines, a line longer than a chunk, the end of the file
// inside a header, CR LF where a piece ends.
struct scan_case {
  const char* what;
  std::string bytes;
  std::vector<std::string> names;
};

const std::string x126(126, 'x'), x127(127, 'x'), x30k(30000, 'x');

const scan_case scan_cases[] = {
    {"a header at each cut of a long line",
     x127 + ":a " + std::string(124, 'x') + ":b\n",
     {"a", "b"}},
    {"a colon beside a cut is text", x126 + ":a" + x127 + ":b\n", {"a", "b"}},
    {"a line longer than a chunk", x30k + ":" + std::string(126, 'y') + ":c\n:d\n", {"c", "d"}},
    {"the first of two", ":a\n:a two\n", {"a"}},
    {"a name cut by the end of its piece",
     ": " + std::string(125, 'n') + "nnn\n",
     {std::string(125, 'n'), std::string(128, 'n')}},
    {"a CR LF where the piece ends", ":" + x126 + "\r\n:" + x126 + "\r\r\n", {x126, x126 + "\r"}},
    {"a name up to a lone CR", ":a\rb\n:a\r\n", {"a\rb", "a"}},
    {"a final 0x1A after a name", ":z\x1A", {"z", "z\x1A"}},
    {"the end of the file in a header", ":e", {"e"}},
    {"a NUL ends a name", ":ab\0cd\n"s, {"ab", "ab\0cd"s}},
    {"blanks up to the end of the piece", ":" + std::string(126, ' ') + "nx\n", {"nx"}},
};

class ScanCase : public testing::TestWithParam<scan_case> {};

TEST_P(ScanCase, FindsWhatReadingPieceByPieceFinds) {
  const scan_case& c = GetParam();
  scratch_dir dir;
  std::string path = dir.write("help", c.bytes);
  found_map expected = read_piece_by_piece(path, c.names);
  for (const header_scan_options& options : option_cases)
    EXPECT_EQ(scanned(path, c.names, options), expected)
        << c.what << ", chunks of " << options.chunk_size;
}

INSTANTIATE_TEST_SUITE_P(Bytes, ScanCase, testing::ValuesIn(scan_cases), case_name());

TEST(HeaderScan, ReportsAFileThatCannotBeRead) {
  scratch_dir dir;
  help_reader directory;
  ASSERT_TRUE(directory.open(dir.path().c_str()));
  std::unordered_set<std::string_view> names{"a"};
  header_offsets found;
  EXPECT_FALSE(find_first_headers(directory, names, found));
  EXPECT_EQ(errno, EISDIR);
}

}  // namespace
