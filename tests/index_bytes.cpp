/*
 * Builds index files in memory: a 12-byte header, then 256 bytes for each file name and 40 for
 * each record.
 */
#include "index_bytes.h"

std::string le32(std::int32_t value) {
  // Shifting unsigned bits gives two's complement: -2 becomes FE FF FF FF.
  auto bits = static_cast<std::uint32_t>(value);
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((bits >> (8 * i)) & 0xFF);
  return bytes;
}

std::string header_bytes(std::int32_t files, std::int32_t topics) {
  return "HELP" + le32(files) + le32(topics);
}

std::string index_bytes(const std::vector<std::string>& files,
                        const std::vector<raw_record>& records) {
  std::string bytes = header_bytes(static_cast<std::int32_t>(files.size()),
                                   static_cast<std::int32_t>(records.size()));
  // Names must not exceed 256 bytes, or the padding length wraps around.
  for (const auto& file : files) bytes += file + std::string(256 - file.size(), '\0');
  for (const auto& record : records) {
    std::string name = record.name.substr(0, 32);
    bytes += name + std::string(32 - name.size(), '\0');
    bytes += le32(record.file_number) + le32(record.offset);
  }
  return bytes;
}
