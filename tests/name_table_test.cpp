// The table of names keeps each name's earliest place whatever order the
// workers enter their batches in, and between what it says about each
// entry (earlier, or displaced a later one) every definition but the first
// of each name is named exactly once: the notices depend on both.
#include "name_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

struct batch {
  std::vector<topic_record> records;  // names once each, at their first place in the batch
  std::vector<std::uint64_t> hashes;
};

// Batches of names from a pool, each name once a batch, places ascending
// through the batches as in scan order.
std::vector<batch> batches_of(std::mt19937& random, std::size_t count, std::size_t pool) {
  std::vector<batch> made(count);
  std::int32_t offset = 0;
  for (batch& b : made) {
    std::vector<std::string> names;
    for (std::size_t i = 0, n = 1 + random() % 400; i < n; ++i)
      names.push_back("n" + std::to_string(random() % pool));
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    std::shuffle(names.begin(), names.end(), random);
    for (const std::string& name : names) {
      b.records.push_back(topic_record_of(name, static_cast<std::int32_t>(offset / 5000), offset));
      ++offset;
    }
  }
  return made;
}

input_place place_of(const topic_record& record) { return {record.file_number, record.offset}; }

TEST(NameTable, KeepsFirstPlacesAndNamesEveryLaterOneOnce) {
  constexpr std::uint64_t large = std::numeric_limits<std::uint64_t>::max();
  struct shape {
    const char* what;
    std::size_t batches, pool;
    unsigned threads;
    std::uint64_t input_bytes;  // how many shards the table takes
  };
  const shape shapes[] = {
      {"few names, many batches, one thread", 300, 50, 1, large},
      {"few names, many batches, threads", 300, 50, 6, large},
      {"many names, threads", 200, 100000, 6, large},
      {"many names, threads, a few shards", 200, 100000, 6, 3 << 20},
      {"many names, threads, one shard", 200, 100000, 6, 1000},
      {"names all distinct but across batches", 100, 1000000, 4, large},
  };
  std::mt19937 random(3);
  for (const shape& c : shapes) {
    std::vector<batch> batches = batches_of(random, c.batches, c.pool);
    name_table table(c.threads, c.input_bytes);
    for (batch& b : batches)
      for (const topic_record& record : b.records) b.hashes.push_back(table.hash(record));

    // The batches entered in a shuffled order, spread over the threads.
    std::vector<std::size_t> order(batches.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), random);
    std::vector<std::vector<input_place>> named(c.threads);  // places said to be later ones
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < c.threads; ++t) {
      threads.emplace_back([&, t] {
        std::vector<std::uint32_t> room;
        for (std::size_t k = t; k < order.size(); k += c.threads) {
          const batch& b = batches[order[k]];
          std::vector<name_table::entered> out(b.records.size());
          ASSERT_TRUE(table.enter(b.records, b.hashes, out, room));
          for (std::size_t i = 0; i < out.size(); ++i) {
            EXPECT_FALSE(out[i].earlier && out[i].displaced);
            if (out[i].earlier) named[t].push_back(place_of(b.records[i]));
            if (out[i].displaced) named[t].push_back(out[i].later);
          }
        }
      });
    }
    for (std::thread& thread : threads) thread.join();

    std::map<std::string, input_place> first;
    std::vector<input_place> later_ones;
    for (const batch& b : batches) {
      for (const topic_record& record : b.records) {
        auto [at, fresh] = first.emplace(std::string(record_name(record)), place_of(record));
        if (!fresh) later_ones.push_back(place_of(record));
      }
    }
    std::vector<input_place> said;
    for (const auto& part : named) said.insert(said.end(), part.begin(), part.end());
    std::sort(said.begin(), said.end());
    EXPECT_EQ(said, later_ones) << c.what;  // each once, and nothing else

    std::map<std::string, input_place> kept;
    std::size_t counted = 0;
    for (const record_part& part : table.parts()) {
      for (const topic_record& record : part.records.all())
        EXPECT_TRUE(kept.emplace(std::string(record_name(record)), place_of(record)).second)
            << c.what << ": a name twice";
      for (std::size_t count : part.first_byte_count) counted += count;
    }
    EXPECT_EQ(kept, first) << c.what;
    EXPECT_EQ(counted, first.size()) << c.what;
  }
}

}  // namespace
