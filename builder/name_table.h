// The distinct names of a build, each with the first place it is defined
// at, entered by many workers at once.
//
// Workers enter the names of their parts of the inputs in whatever order
// they finish them; a name keeps the earliest place it was entered with,
// so that what the table holds in the end does not depend on that order.
// Each entry says whether the table had the name at an earlier place (this
// one is a redefinition) or at a later one, which it now replaces (that one
// is a redefinition): between them, once every part before a place has
// been entered, the redefinitions up to it are known.
//
// The table is split by hash into shards, each under a lock of its own and
// entered a batch at a time; a worker takes the shards that no other holds
// first, so that workers rarely wait for each other. A shard keeps its
// records in one array and finds them by an index of 32-bit slots (a record
// number and some hash bits), so that the table costs five to eight bytes
// a name beyond the record itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "index_format.h"
#include "mapped_array.h"
#include "name_hash.h"
#include "record_order.h"
#include "scan_results.h"

class name_table {
 public:
  struct entered {
    bool earlier;    // the table had the name at an earlier place
    bool displaced;  // it had it at later, which this place replaces
    input_place later;
  };

  // For workers workers and about input_bytes of help text (the most there
  // is when that is not known).
  name_table(unsigned workers, std::uint64_t input_bytes);
  ~name_table();
  name_table(const name_table&) = delete;
  name_table& operator=(const name_table&) = delete;

  std::uint64_t hash(const topic_record& record) const { return hash_name(record, key_); }

  // Enters records (NUL-padded names, each once, with their places) with
  // their hashes; what became of records[i] is out[i]. False (errno set)
  // when out of memory; the names entered until then stay. by_shard is
  // room for the work, kept by the caller from one call to the next.
  bool enter(std::span<const topic_record> records, std::span<const std::uint64_t> hashes,
             std::span<entered> out, std::vector<std::uint32_t>& by_shard);

  // The records, shard by shard, each with its counts by first name byte;
  // the table takes no names any more.
  std::span<record_part> parts();

 private:
  struct shard;
  bool enter_shard(std::size_t s, std::span<const topic_record> records,
                   std::span<const std::uint64_t> hashes, std::span<entered> out,
                   std::span<const std::uint32_t> these);
  unsigned shard_bits_;
  name_key key_;
  std::unique_ptr<shard[]> shards_;
  std::vector<record_part> parts_;  // by shard: its records
};
