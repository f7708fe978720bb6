// The scan of a help file cut into chunks at any page boundary finds
// exactly the topic header pieces that the model cuts, wherever a chunk
// begins or ends: in a line, at a line end, in a CR LF pair, in a line that
// spans many chunks.
#include "chunk_scan.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "help_text_model.h"
#include "random_corpus.h"
#include "run_program.h"

namespace {

struct found_topic {
  std::string name;
  std::int64_t offset;
  bool too_long;
  bool operator==(const found_topic&) const = default;
};

std::ostream& operator<<(std::ostream& out, const found_topic& topic) {
  return out << (topic.too_long ? "too long " : "") << model_piece{topic.name, topic.offset};
}

std::vector<found_topic> model_topics(const std::string& text) {
  std::vector<found_topic> topics;
  for (const model_piece& piece : model_pieces(text)) {
    if (piece.text[0] != ':') continue;
    std::string name = model_name(piece.text);
    if (!name.empty()) topics.push_back({name, piece.offset, name.size() >= 32});
  }
  return topics;
}

// The records, the repeats told instead of records and the too-long names,
// in order of offset: each list is in scan order, and together they are
// every header.
std::vector<found_topic> scanned_topics(const scan_results& out) {
  std::vector<found_topic> topics;
  for (const topic_record& record : out.records.all()) {
    topics.push_back({std::string(record_name(record)), record.offset, false});
    EXPECT_EQ(record.file_number, 3);
  }
  std::size_t kept = topics.size();
  for (repeat_notices::reader repeat(out.repeats); !repeat.done(); repeat.next()) {
    topics.push_back({std::string(repeat.name()), repeat.offset(), false});
    EXPECT_EQ(repeat.file(), 3);
  }
  std::size_t repeats = topics.size();
  for (const too_long_name& name : out.too_long.all()) {
    topics.push_back({std::string(name.name.data(), name.length), name.place.offset, true});
    EXPECT_EQ(name.place.file, 3);
  }
  auto by_offset = [](const found_topic& a, const found_topic& b) { return a.offset < b.offset; };
  for (auto [begin, end] :
       {std::pair{std::size_t{0}, kept}, {kept, repeats}, {repeats, topics.size()}})
    EXPECT_TRUE(std::is_sorted(topics.begin() + begin, topics.begin() + end, by_offset));
  std::sort(topics.begin(), topics.end(), by_offset);
  return topics;
}

std::vector<found_topic> scan_in_chunks(int fd, std::int64_t size, std::int64_t chunk_bytes,
                                        bool seekable) {
  scan_buffer buffer;
  scan_results out;
  for (std::int64_t begin = 0;; begin += chunk_bytes) {
    bool last = !seekable || size - begin <= chunk_bytes;
    input_chunk chunk{.fd = fd, .seekable = seekable, .file = 3, .begin = begin};
    if (!last) chunk.end = begin + chunk_bytes;
    scan_chunk(chunk, buffer, out);
    EXPECT_EQ(out.stop.what, scan_stop::kind::none);
    if (last) break;
  }
  std::size_t counted = 0;
  for (std::size_t count : out.first_byte_count) counted += count;
  EXPECT_EQ(counted, out.records.size());
  return scanned_topics(out);
}

// The text through a pipe, written in pieces of odd sizes, so that reads
// end anywhere.
std::vector<found_topic> scan_from_pipe(const std::string& text) {
  int ends[2];
  if (::pipe(ends) != 0) return {};
  std::thread writer([&] {
    std::mt19937 random(1);
    for (std::size_t at = 0; at < text.size();) {
      std::size_t piece = std::min<std::size_t>(1 + random() % 3000, text.size() - at);
      ssize_t wrote = ::write(ends[1], text.data() + at, piece);
      if (wrote <= 0) break;
      at += static_cast<std::size_t>(wrote);
    }
    ::close(ends[1]);
  });
  std::vector<found_topic> found = scan_in_chunks(ends[0], 0, 0, false);
  writer.join();
  ::close(ends[0]);
  return found;
}

TEST(ChunkScan, ChunksCutAnywhereFindTheModelsTopics) {
  scratch_dir dir;
  std::mt19937_64 random(18);
  std::vector<std::string> names = random_names(random, 300);
  for (unsigned round = 0; round < 40; ++round) {
    corpus_shape shape{.bytes = 2000 + random() % 200000, .crlf_only = round % 5 == 0};
    if (round % 8 == 7) shape = {.bytes = 1 << 20, .giant_lines = true};
    std::string text = random_help_text(random, shape, names);
    std::string path = dir.write("help", text).string();
    std::vector<found_topic> expected = model_topics(text);

    int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    auto size = static_cast<std::int64_t>(text.size());
    for (std::int64_t chunk_bytes : {4096, 8192, 3 * 4096, 1 << 20})
      ASSERT_EQ(scan_in_chunks(fd, size, chunk_bytes, true), expected)
          << "round " << round << ", chunks of " << chunk_bytes;
    ASSERT_EQ(scan_from_pipe(text), expected) << "round " << round << ", through a pipe";
    ::close(fd);
  }
}

// The lines that begin a piece exactly where a chunk ends or begins.
TEST(ChunkScan, HeadersAtChunkEdges) {
  scratch_dir dir;
  const std::int64_t chunk = 4096;
  for (std::int64_t shift : {-3, -2, -1, 0, 1, 2, 127, 128}) {
    std::string text(static_cast<std::size_t>(chunk + shift - 1), 'x');
    for (std::size_t at = 100; at < text.size(); at += 100) text[at] = '\n';
    text += "\n:edge\r\n" + std::string(200, 'y') + ":no\n" + std::string(127, 'z') + ":in\n";
    std::string path = dir.write("help", text).string();
    int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(scan_in_chunks(fd, static_cast<std::int64_t>(text.size()), chunk, true),
              model_topics(text))
        << shift;
    ::close(fd);
  }
}

// Every line a header: a line start missed where a read or a chunk ends
// loses a topic.
TEST(ChunkScan, EveryLineAHeader) {
  scratch_dir dir;
  std::mt19937_64 random(5);
  std::string text;
  while (text.size() < (std::size_t{3} << 19))
    text += ":" + std::string(1 + random() % 40, 'a' + static_cast<char>(random() % 26)) +
            (random() % 3 == 0 ? "\r\n" : "\n");
  std::string path = dir.write("help", text).string();
  int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  auto size = static_cast<std::int64_t>(text.size());
  std::vector<found_topic> expected = model_topics(text);
  for (std::int64_t chunk_bytes : {4096, 1 << 20}) {
    EXPECT_EQ(scan_in_chunks(fd, size, chunk_bytes, true), expected) << chunk_bytes;
  }
  EXPECT_EQ(scan_from_pipe(text), expected);
  ::close(fd);
}

}  // namespace
