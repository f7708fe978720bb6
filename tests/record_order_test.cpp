// The records of a build in the order of the index, by name; the same for
// any number of workers, any number of parts and any order the records
// came in.
#include "record_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// Names that share long prefixes, of 1 to 31 bytes, bytes above 0x7F among
// them; with skewed, most begin with the same byte.
std::vector<std::string> names_for(std::mt19937& random, std::size_t count, bool skewed) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < count; ++i) {
    std::string name(1 + random() % 31, 'a');
    for (std::size_t j = 0; j < name.size(); ++j)
      name[j] = j < 20 && random() % 4 != 0 ? 'p' : static_cast<char>("ab\xE9z"[random() % 4]);
    if (!skewed) name[0] = static_cast<char>('A' + random() % 50);
    names.push_back(name);
  }
  return names;
}

// A record of each name, at places in scan order; the order they are found
// in is left to disorder.
std::vector<topic_record> records_of(std::vector<std::string> names, std::mt19937& random) {
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::shuffle(names.begin(), names.end(), random);
  std::vector<topic_record> records;
  std::int32_t offset = 0;
  for (const std::string& name : names)
    records.push_back(topic_record_of(name, static_cast<std::int32_t>(random() % 4), offset++));
  return records;
}

struct disorder_case {
  const char* what;
  std::function<void(std::vector<topic_record>&, std::mt19937&)> disorder;
};

const disorder_case disorder_cases[] = {
    {"in name order", [](auto& r, auto&) { std::sort(r.begin(), r.end(), index_order_less); }},
    {"reversed",
     [](auto& r, auto&) {
       std::sort(r.begin(), r.end(), index_order_less);
       std::reverse(r.begin(), r.end());
     }},
    {"shuffled", [](auto& r, auto& random) { std::shuffle(r.begin(), r.end(), random); }},
    {"in scan order", [](auto&, auto&) {}},
};

// Sorts records handed out to parts in turns of a few, as records of
// names come into the shards of the table of names.
std::vector<topic_record> sorted_by_record_order(const std::vector<topic_record>& records,
                                                 unsigned workers, unsigned parts,
                                                 std::vector<topic_record>& in_index) {
  worker_pool pool(workers);
  pool.run([&](unsigned worker) {
    if (worker == 0)
      while (pool.add_worker()) {
      }
  });
  std::vector<record_part> found(parts);
  for (std::size_t i = 0; i < records.size(); ++i) {
    record_part& part = found[i / 7 % parts];
    EXPECT_TRUE(part.records.push_back(records[i]));
    ++part.first_byte_count[static_cast<unsigned char>(records[i].name[0])];
  }
  record_order order(found, pool);
  std::vector<topic_record> sorted(order.records().begin(), order.records().end());
  for (std::span<const topic_record> part : order.index_records())
    in_index.insert(in_index.end(), part.begin(), part.end());
  return sorted;
}

bool same_record(const topic_record& a, const topic_record& b) {
  return a.name == b.name && a.file_number == b.file_number && a.offset == b.offset;
}

TEST(RecordOrder, SortsByNameWithAnyWorkersAndParts) {
  for (bool skewed : {false, true}) {
    std::mt19937 random(skewed ? 2 : 1);
    std::vector<topic_record> records = records_of(names_for(random, 30000, skewed), random);
    std::vector<topic_record> expected = records;
    std::sort(expected.begin(), expected.end(), index_order_less);

    for (const disorder_case& c : disorder_cases) {
      std::vector<topic_record> disordered = records;
      c.disorder(disordered, random);
      for (auto [workers, parts] : {std::pair{1u, 1u}, {3u, 3u}, {8u, 8u}, {3u, 256u}}) {
        std::vector<topic_record> in_index;
        std::vector<topic_record> sorted =
            sorted_by_record_order(disordered, workers, parts, in_index);
        std::string what = std::string(c.what) + (skewed ? ", skewed" : "") + ", " +
                           std::to_string(workers) + " workers, " + std::to_string(parts) +
                           " parts";
        EXPECT_TRUE(
            std::equal(sorted.begin(), sorted.end(), expected.begin(), expected.end(), same_record))
            << what;
        if constexpr (std::endian::native == std::endian::little) {
          EXPECT_TRUE(std::equal(in_index.begin(), in_index.end(), expected.begin(), expected.end(),
                                 same_record))
              << what;
        }
      }
    }
  }
}

}  // namespace
