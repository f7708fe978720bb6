/*
 * Checks a keyed hash of topic names by its results under randomly drawn keys, so the expectations
 * must hold for nearly any key, not for fixed hash values.
 */
#include "name_hash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Copies the bytes without a length check, so the name must fit the field.
topic_record named(const std::string& name) {
  topic_record record;
  std::memcpy(record.name.data(), name.data(), name.size());
  return record;
}

// A help file crafted against one key: names found by trying, all of whose
// hashes share their low 16 bits, the slot of a table of 65536.
TEST(NameHash, NamesThatCollideUnderOneKeySpreadUnderAnother) {
  const name_key crafted = name_key::random();
  const name_key other = name_key::random();
  constexpr std::uint64_t slot_mask = 0xFFFF;
  std::vector<topic_record> colliding;
  // About one name in 65536 lands in slot 0, so finding 40 takes some 2.6 million tries.
  for (int i = 0; colliding.size() < 40; ++i) {
    topic_record record = named("name" + std::to_string(i));
    if ((hash_name(record, crafted) & slot_mask) == 0) colliding.push_back(record);
  }
  std::map<std::uint64_t, int> slots;
  for (const topic_record& record : colliding) ++slots[hash_name(record, other) & slot_mask];
  int fullest = 0;
  for (const auto& [slot, count] : slots) fullest = std::max(fullest, count);
  // Forty names make 780 pairs over 65536 slots, so one shared slot is possible by chance, while
  // three names in one is a matter of millionths.
  EXPECT_LE(fullest, 2);
}

TEST(NameHash, EveryRunDrawsAKeyOfItsOwn) {
  EXPECT_NE(name_key::random().words, name_key::random().words);
}

TEST(NameHash, EveryByteOfTheFieldCounts) {
  const name_key key = name_key::random();
  const topic_record base = named(std::string(31, 'a'));
  for (std::size_t i = 0; i < name_size; ++i) {
    topic_record changed = base;
    // Flips one bit, so 'a' (0x61) becomes 0x60.
    changed.name[i] ^= 1;
    EXPECT_NE(hash_name(changed, key), hash_name(base, key)) << i;
  }
}

}  // namespace
