// The topics found so far: unique names, the first definition kept.
//
// Redefinitions are found in constant time by a hash index over the
// records; the records themselves are kept in one array that grows in
// place, and are sorted only once, when they are written out.
//
// Inserts are taken in small batches whose hash slots are fetched from
// memory ahead of use: a large index is probed at random, and one cache
// miss after the other would cost more than all the rest of a build.
// Redefinitions are still reported in the order of the inserts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "index_format.h"
#include "name_hash.h"
#include "record_array.h"

class topic_table {
 public:
  using record_visitor = std::function<void(const topic_record&)>;
  // A record whose name was already there, and the record that has it.
  using redefinition_visitor =
      std::function<void(const topic_record& again, const topic_record& first)>;

  // on_redefined is called with every record whose name was already there.
  explicit topic_table(redefinition_visitor on_redefined);
  ~topic_table();
  topic_table(const topic_table&) = delete;
  topic_table& operator=(const topic_table&) = delete;

  // Adds the record unless a record of that name is already there, at the
  // latest by the next flush. The name must be NUL-padded to its field.
  void insert(const topic_record& record);

  // Finishes the inserts taken so far, reporting their redefinitions.
  void flush();

  // The number of distinct names; finishes the inserts taken so far.
  std::size_t size() {
    flush();
    return records_.size();
  }

  // Hands every record to visit in ascending name order. Sorts the table in
  // place and drops the hash index: no insert may follow.
  void for_each_in_order(const record_visitor& visit);

 private:
  std::size_t slot_count() const;
  std::uint32_t& find_slot(const topic_record& record, std::uint64_t hash);
  std::uint32_t tag_of(std::uint64_t hash) const;
  void add(const topic_record& record, std::uint64_t hash);
  void grow_index();

  redefinition_visitor on_redefined_;
  name_key key_;
  struct pending_insert {
    topic_record record;
    std::uint64_t hash;
  };
  std::array<pending_insert, 16> pending_;
  std::size_t pending_count_ = 0;

  record_array records_;
  // Open addressing, linear probing. A slot holds record index + 1 in its
  // low index_bits_ bits and the top bits of the name's hash above them, so
  // that most probes are settled without touching a record; 0 is empty.
  std::uint32_t* slots_ = nullptr;
  unsigned index_bits_ = 0;
};
