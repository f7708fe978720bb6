// Index files written byte by byte, independently of the builder: the
// expected output of glossbind and the damaged inputs of glosspeek.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct raw_record {
  std::string name;  // written into the 32-byte field, NUL-padded or cut
  std::int32_t file_number;
  std::int32_t offset;
};

std::string le32(std::int32_t value);

// The 12 bytes of a header with these counts, true or not.
std::string header_bytes(std::int32_t files, std::int32_t topics);

// An index with the given file table and records; the counts are those of
// the lists.
std::string index_bytes(const std::vector<std::string>& files,
                        const std::vector<raw_record>& records);
