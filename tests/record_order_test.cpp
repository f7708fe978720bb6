// The records of a build in the order of the index: by name, then by place,
// so that each name's first definition comes first; the same for any
// number of workers and any order the workers found the records in.
#include "record_order.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// Records of the names, each defined one to three times, at places in
// scan order; the order they are found in is left to disorder.
std::vector<topic_record> records_of(const std::vector<std::string>& names, std::mt19937& random) {
  std::vector<topic_record> records;
  std::int32_t offset = 0;
  for (std::size_t round = 0; round < 3; ++round) {
    for (const std::string& name : names) {
      if (round > 0 && random() % 3 != 0) continue;
      records.push_back(topic_record_of(name, static_cast<std::int32_t>(random() % 4), offset++));
    }
  }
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

std::vector<topic_record> sorted_by_record_order(const std::vector<topic_record>& records,
                                                 unsigned workers,
                                                 std::vector<topic_record>& redefined,
                                                 std::vector<topic_record>& unique) {
  worker_pool pool(workers);
  pool.run([&](unsigned worker) {
    if (worker == 0)
      while (pool.add_worker()) {
      }
  });
  // The records handed out to the workers' results in turns of a few.
  std::vector<scan_results> found(workers);
  for (std::size_t i = 0; i < records.size(); ++i) {
    scan_results& part = found[i / 7 % workers];
    EXPECT_TRUE(part.records.push_back(records[i]));
    ++part.first_byte_count[static_cast<unsigned char>(records[i].name[0])];
  }
  record_order order(found, pool);
  std::vector<topic_record> sorted(order.records().begin(), order.records().end());
  for (const std::vector<redefinition>& part : order.redefinitions()) {
    EXPECT_TRUE(std::is_sorted(part.begin(), part.end(), [](const auto& a, const auto& b) {
      return std::pair(a.file, a.offset) < std::pair(b.file, b.offset);
    }));
    for (const redefinition& again : part) redefined.push_back(order.records()[again.index]);
  }
  for (std::span<const topic_record> part : order.unique_records())
    unique.insert(unique.end(), part.begin(), part.end());
  return sorted;
}

bool same_record(const topic_record& a, const topic_record& b) {
  return a.name == b.name && a.file_number == b.file_number && a.offset == b.offset;
}

TEST(RecordOrder, SortsByNameThenPlaceWithAnyWorkers) {
  for (bool skewed : {false, true}) {
    std::mt19937 random(skewed ? 2 : 1);
    std::vector<topic_record> records = records_of(names_for(random, 30000, skewed), random);
    std::vector<topic_record> expected = records;
    std::sort(expected.begin(), expected.end(), index_order_less);
    std::vector<topic_record> unique_expected, redefined_expected;
    for (std::size_t i = 0; i < expected.size(); ++i)
      (i > 0 && same_name(expected[i], expected[i - 1]) ? redefined_expected : unique_expected)
          .push_back(expected[i]);
    auto by_place = [](const topic_record& a, const topic_record& b) {
      return std::pair(a.file_number, a.offset) < std::pair(b.file_number, b.offset);
    };
    std::sort(redefined_expected.begin(), redefined_expected.end(), by_place);

    for (const disorder_case& c : disorder_cases) {
      std::vector<topic_record> disordered = records;
      c.disorder(disordered, random);
      for (unsigned workers : {1u, 3u, 8u}) {
        std::vector<topic_record> redefined, unique;
        std::vector<topic_record> sorted =
            sorted_by_record_order(disordered, workers, redefined, unique);
        std::sort(redefined.begin(), redefined.end(), by_place);
        std::string what = std::string(c.what) + (skewed ? ", skewed" : "") + ", " +
                           std::to_string(workers) + " workers";
        EXPECT_TRUE(
            std::equal(sorted.begin(), sorted.end(), expected.begin(), expected.end(), same_record))
            << what;
        EXPECT_TRUE(std::equal(unique.begin(), unique.end(), unique_expected.begin(),
                               unique_expected.end(), same_record))
            << what;
        EXPECT_TRUE(std::equal(redefined.begin(), redefined.end(), redefined_expected.begin(),
                               redefined_expected.end(), same_record))
            << what;
      }
    }
  }
}

}  // namespace
