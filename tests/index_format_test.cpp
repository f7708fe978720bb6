/*
 * Checks the stored form of index headers, records and file slots against literal bytes, and the
 * order of topic names. Each encoded value is also decoded again, and one table of ordered pairs
 * is put to compare_names, name_less and same_name alike.
 */
#include "index_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string as_string(std::span<const std::byte> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

TEST(Formats, HeaderIsLittleEndianAfterTheMagic) {
  // Four different bytes show the byte order, and the negative count shows that the sign survives.
  auto bytes = encode_header({0x01020304, -2});
  EXPECT_EQ(as_string(bytes), std::string("HELP\x04\x03\x02\x01\xFE\xFF\xFF\xFF", 12));
  EXPECT_TRUE(has_index_magic(bytes));
  index_header back = decode_header(bytes);
  EXPECT_EQ(back.file_count, 0x01020304);
  EXPECT_EQ(back.topic_count, -2);

  bytes[0] = std::byte{'h'};
  EXPECT_FALSE(has_index_magic(bytes));
}

TEST(Formats, RecordRoundTripsWithSignedFields) {
  topic_record record = topic_record_of("open", 7, -1);
  std::array<std::byte, record_size> bytes;
  encode_record(record, bytes);
  // The name fills bytes 0 to 31, the file number 32 to 35 and the offset 36 to 39.
  EXPECT_EQ(as_string(bytes).substr(32), std::string("\x07\0\0\0\xFF\xFF\xFF\xFF", 8));
  EXPECT_EQ(as_string(bytes).substr(0, 5), std::string("open\0", 5));

  topic_record back = decode_record(bytes);
  EXPECT_EQ(record_name(back), "open");
  EXPECT_EQ(back.file_number, 7);
  EXPECT_EQ(back.offset, -1);
}

TEST(Formats, DamagedFieldsAreReadWithinTheirBounds) {
  topic_record record;
  // With no NUL in the field, the name must end at its 32nd byte. A slot without a NUL, below, has
  // no path at all.
  record.name.fill('n');
  EXPECT_EQ(record_name(record), std::string(32, 'n'));

  std::array<std::byte, slot_size> slot{};
  std::memcpy(slot.data(), "help/a", 6);
  EXPECT_EQ(slot_path(slot), "help/a");
  slot.fill(std::byte{'p'});
  EXPECT_FALSE(slot_path(slot).has_value());
}

struct order_case {
  std::string lower;
  std::string higher;
};

// "\x7F" before "\x80" fails if characters are compared as signed. "abcdefgz" before "abcdefhA"
// fails if eight bytes are compared as a little-endian number, where the last byte would weigh
// most.
const order_case order_cases[] = {
    {"Open", "open"},
    {"a", "ab"},
    {"ab", "b"},
    {"zzz", "\xE9"},
    {"ab", "ab\xE9"},
    {"\x7F", "\x80"},
    {"", "a"},
    {"\x01", "\xFF"},
    {"abcdefgh", "abcdefgh\x01"},                              // past the first word
    {"abcdefghA", "abcdefghB"},                                // in the second word
    {"abcdefgz", "abcdefhA"},                                  // the word's last byte
    {std::string(30, 'x') + "a", std::string(30, 'x') + "b"},  // the field's last name byte
    {std::string(24, 'x'), std::string(24, 'x') + "\x80"},
};

// Equal numbers in every record leave the name as the only difference.
topic_record named(const std::string& name) { return topic_record_of(name, 0, 0); }

// The three forms of the one name order agree on every pair.
TEST(NameOrder, IsByteWiseAndUnsignedInEveryForm) {
  for (const auto& [lower, higher] : order_cases) {
    EXPECT_TRUE(compare_names(lower, higher) < 0) << lower << " < " << higher;
    EXPECT_TRUE(compare_names(higher, lower) > 0) << higher << " > " << lower;
    EXPECT_TRUE(name_less(named(lower), named(higher))) << lower << " < " << higher;
    EXPECT_FALSE(name_less(named(higher), named(lower))) << higher << " > " << lower;
    EXPECT_FALSE(same_name(named(lower), named(higher))) << lower;
  }
  for (const std::string name : {"", "same", "\xE9t\xE9"}) {
    EXPECT_TRUE(compare_names(name, name) == 0) << name;
    EXPECT_FALSE(name_less(named(name), named(name))) << name;
    EXPECT_TRUE(same_name(named(name), named(name))) << name;
  }
}

}  // namespace
