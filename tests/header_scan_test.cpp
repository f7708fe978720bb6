#include "header_scan.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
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
  const std::set<std::string, std::less<>> asked(names.begin(), names.end());
  found_map first;
  piece header;
  std::string_view name;
  while (next_topic(reader, header, name) == help_reader::result::piece)
    if (asked.contains(name)) first.try_emplace(std::string(name), header.offset);
  return first;
}

wanted_names wanted_of(const std::vector<std::string>& names) {
  return wanted_names(names.size(), [&](std::size_t k) { return std::string_view(names[k]); });
}

// The offsets that the scan gives the names, by name: a name asked for
// twice must have the same one each time.
found_map scanned(const std::string& path, const std::vector<std::string>& names,
                  const header_scan_options& options) {
  help_reader reader;
  EXPECT_TRUE(reader.open(path.c_str()));
  std::vector<std::int64_t> first(names.size(), 0);
  EXPECT_TRUE(find_first_headers(reader, wanted_of(names), first, options));
  found_map found;
  std::map<std::string, std::int64_t> each;
  for (std::size_t k = 0; k < names.size(); ++k) {
    auto [at, is_new] = each.try_emplace(names[k], first[k]);
    EXPECT_EQ(at->second, first[k]) << "the name " << names[k] << " asked for again";
    if (first[k] != no_header) found.try_emplace(names[k], first[k]);
  }
  return found;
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

// Enough names that several threads enter them in the table and read the
// file, many of them more than once in the file and in what is asked for.
TEST(HeaderScan, ManyNamesOnAnyNumberOfThreads) {
  scratch_dir dir;
  std::string text;
  for (std::int64_t i = 0; i < 120000; ++i)
    text += ":n" + std::to_string(i * 7919 % 90000) + "\ntext\n";
  std::string path = dir.write("help", text);
  std::vector<std::string> names = names_in(path);
  found_map expected = read_piece_by_piece(path, names);
  for (unsigned threads : {1u, 3u, 8u})
    EXPECT_EQ(scanned(path, names, {std::int64_t{1} << 16, 4096, threads}), expected)
        << threads << " threads";
}

// A name's number is that of its first mention, however many threads
// filled the table; names not given, and the empty one, have none.
TEST(WantedNames, NumbersAreThoseOfFirstMentions) {
  std::vector<std::string> names{"", "w7"};
  for (std::int64_t k = 0; k < 400000; ++k)
    names.push_back("w" + std::to_string(k * 7919 % 150000));
  std::map<std::string, std::uint32_t> first_mention;
  for (std::size_t k = 1; k < names.size(); ++k)
    first_mention.try_emplace(names[k], static_cast<std::uint32_t>(k));
  wanted_names wanted = wanted_of(names);
  EXPECT_EQ(wanted.distinct(), first_mention.size());
  EXPECT_TRUE(wanted.has_repeats());
  for (const auto& [name, k] : first_mention) ASSERT_EQ(wanted.number_of(name), k) << name;
  for (const char* absent : {"w150000", "w", "x1", ""})
    EXPECT_EQ(wanted.number_of(absent), wanted_names::none) << absent;
}

TEST(HeaderScan, ReportsAFileThatCannotBeRead) {
  scratch_dir dir;
  help_reader directory;
  ASSERT_TRUE(directory.open(dir.path().c_str()));
  std::vector<std::string> names{"a"};
  std::vector<std::int64_t> first(1);
  EXPECT_FALSE(find_first_headers(directory, wanted_of(names), first));
  EXPECT_EQ(errno, EISDIR);
}

}  // namespace
