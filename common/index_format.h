// The index file: its layout, its little-endian encoding, and the one name
// order that the builder sorts by and the viewer searches by.
//
//   offset 0           4 bytes      magic "HELP"
//   offset 4           4 bytes      file count N
//   offset 8           4 bytes      topic count T
//   offset 12          256 * N      file table: NUL-terminated paths
//   offset 12 + 256 N  40 * T       topic records, ascending by name
//
// All integers are 32-bit two's complement, little-endian, on every host.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

inline constexpr char index_magic[4] = {'H', 'E', 'L', 'P'};
inline constexpr std::size_t header_size = 12;
inline constexpr std::size_t slot_size = 256;  // one file_table entry
inline constexpr std::size_t name_size = 32;   // a name holds at most 31
inline constexpr std::size_t record_size = 40;
inline constexpr std::size_t piece_size = 128;  // a piece holds at most 127

struct index_header {
  std::int32_t file_count = 0;
  std::int32_t topic_count = 0;
};

// A topic as it is stored. The name is NUL-padded to its whole field, so
// comparing two fields byte by byte orders them as their names.
struct topic_record {
  std::array<char, name_size> name{};
  std::int32_t file_number = 0;
  std::int32_t offset = 0;
};

// The record of a topic named by at most name_size - 1 bytes (the builder
// leaves longer names out; more are cut), its field NUL-padded.
inline topic_record topic_record_of(std::string_view name, std::int32_t file_number,
                                    std::int32_t offset) {
  topic_record record;
  std::copy_n(name.data(), std::min(name.size(), name_size - 1), record.name.data());
  record.file_number = file_number;
  record.offset = offset;
  return record;
}

std::array<std::byte, header_size> encode_header(const index_header& header);
// The magic is not checked here: a caller reports it in its own words.
bool has_index_magic(std::span<const std::byte, header_size> bytes);
index_header decode_header(std::span<const std::byte, header_size> bytes);

void encode_record(const topic_record& record, std::span<std::byte, record_size> out);
topic_record decode_record(std::span<const std::byte, record_size> bytes);

// The name in a record's field: up to its NUL, or all 32 bytes of a damaged
// field that has none.
std::string_view record_name(const topic_record& record);

// The path in a file_table slot, or nothing when the slot holds no NUL.
std::optional<std::string_view> slot_path(std::span<const std::byte, slot_size> slot);

// Byte-wise comparison in which every byte is unsigned, a prefix sorting
// first: strcmp's order for names without NUL bytes.
std::strong_ordering compare_names(std::string_view a, std::string_view b);

// The same order on records, for sorting millions of them: the NUL-padded
// name fields compared eight bytes at a time. Each word is loaded
// big-endian (byte-swapped on a little-endian host), so that its first byte
// weighs most, as in a byte-wise comparison; it costs half of what memcmp of
// the fields does. A NUL sorts below every other byte, so a prefix comes
// first and this agrees with compare_names on the names the fields hold.
inline bool name_less(const topic_record& a, const topic_record& b) {
  for (std::size_t i = 0; i < name_size; i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, &a.name[i], sizeof x);
    std::memcpy(&y, &b.name[i], sizeof y);
    if constexpr (std::endian::native == std::endian::little) {
      x = __builtin_bswap64(x);
      y = __builtin_bswap64(y);
    }
    if (x != y) return x < y;
  }
  return false;
}

// Whether two NUL-padded fields hold the same name.
inline bool same_name(const topic_record& a, const topic_record& b) {
  return std::memcmp(a.name.data(), b.name.data(), name_size) == 0;
}
