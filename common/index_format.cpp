/*
 * Turns index headers and topic records into bytes and back field by field, so that neither struct
 * padding nor the host's byte order reaches the file. Encoding and decoding share the positions
 * below, which keeps the two in step. Integers come back just as stored, negative ones included.
 */
#include "index_format.h"

#include <cstring>

namespace {

// Where the integers stand: after the magic in the header, after the name
// in a record.
constexpr std::size_t file_count_at = sizeof index_magic;
constexpr std::size_t topic_count_at = file_count_at + 4;
constexpr std::size_t file_number_at = name_size;
// Comes to 36; the four bytes from there end at 40, record_size, so a record has no gaps.
constexpr std::size_t offset_at = file_number_at + 4;

void put_int32(std::int32_t value, std::byte* out) {
  auto bits = static_cast<std::uint32_t>(value);
  // The low byte goes first: 258 (0x102) becomes 02 01 00 00, and -2 becomes FE FF FF FF.
  for (int i = 0; i < 4; ++i) out[i] = std::byte(bits >> (8 * i));
}

std::int32_t get_int32(const std::byte* in) {
  std::uint32_t bits = 0;
  for (int i = 0; i < 4; ++i) bits |= std::to_integer<std::uint32_t>(in[i]) << (8 * i);
  return static_cast<std::int32_t>(bits);
}

}  // namespace

std::array<std::byte, header_size> encode_header(const index_header& header) {
  // Needs no initial value, as the three writes below fill all 12 bytes.
  std::array<std::byte, header_size> bytes;
  std::memcpy(bytes.data(), index_magic, sizeof index_magic);
  put_int32(header.file_count, &bytes[file_count_at]);
  put_int32(header.topic_count, &bytes[topic_count_at]);
  return bytes;
}

bool has_index_magic(std::span<const std::byte, header_size> bytes) {
  return std::memcmp(bytes.data(), index_magic, sizeof index_magic) == 0;
}

index_header decode_header(std::span<const std::byte, header_size> bytes) {
  return {get_int32(&bytes[file_count_at]), get_int32(&bytes[topic_count_at])};
}

void encode_record(const topic_record& record, std::span<std::byte, record_size> out) {
  std::memcpy(out.data(), record.name.data(), name_size);
  put_int32(record.file_number, &out[file_number_at]);
  put_int32(record.offset, &out[offset_at]);
}

topic_record decode_record(std::span<const std::byte, record_size> bytes) {
  topic_record record;
  std::memcpy(record.name.data(), bytes.data(), name_size);
  record.file_number = get_int32(&bytes[file_number_at]);
  record.offset = get_int32(&bytes[offset_at]);
  return record;
}

std::string_view record_name(const topic_record& record) {
  return {record.name.data(), strnlen(record.name.data(), name_size)};
}

std::optional<std::string_view> slot_path(std::span<const std::byte, slot_size> slot) {
  const char* text = reinterpret_cast<const char*>(slot.data());
  std::size_t length = strnlen(text, slot_size);
  // The longest path is thus 255 bytes. The view returned points into the slot and lasts only as
  // long as its bytes.
  if (length == slot_size) return std::nullopt;
  return std::string_view(text, length);
}

std::strong_ordering compare_names(std::string_view a, std::string_view b) {
  std::size_t common = a.size() < b.size() ? a.size() : b.size();
  // An empty view may hold a null pointer, which memcmp must not be given even for zero bytes. For
  // "ab" and "abc" the two common bytes are equal, and the sizes then put "ab" first.
  if (int c = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common); c != 0)
    return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.size() <=> b.size();
}
