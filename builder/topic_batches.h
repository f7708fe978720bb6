// A worker's finds, a batch at a time: the topics of a part of one chunk,
// each name once, entered into the table of names, with what their
// notices need handed to the notice queue.
//
// Within a batch a name is found again by a small table of the batch's own,
// so that a chunk of a thousand definitions of one name keeps one record
// and a count. A batch ends with its chunk, or once it holds so many names,
// headers or too-long names that it would take more than a bounded amount
// of memory; then the next one begins.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "chunk_scan.h"
#include "mapped_array.h"
#include "name_table.h"
#include "notices.h"

class topic_batches final : public topic_sink {
 public:
  topic_batches(name_table& names, notice_queue& queue);

  // The first batch of the chunk numbered chunk in scan order, of file.
  void begin(std::uint64_t chunk, std::int32_t file);
  bool topic(std::string_view name, std::int32_t file, std::int32_t offset) override;
  bool too_long(std::string_view name, input_place place) override;
  // The chunk's last batch, which ends with stop.
  void finish(const scan_stop& stop);

 private:
  void add_event(std::uint32_t kind, std::uint32_t number);
  void seen(const input_place& place);
  bool full() const;
  void close(bool last);

  name_table& names_;
  notice_queue& queue_;
  std::uint64_t chunk_ = 0;
  std::int32_t file_ = 0;
  std::unique_ptr<batch_notes> notes_;
  // The batch's names, in the order first met, and where each lies in slots_.
  mapped_array<topic_record> records_;
  mapped_array<std::uint64_t> hashes_;
  mapped_array<std::uint32_t> slot_of_;
  mapped_array<std::uint32_t> slots_;  // a name's number + 1; 0 is empty
  // Room for entering a batch, kept from one to the next.
  std::vector<name_table::entered> entries_;
  std::vector<std::uint32_t> by_shard_;
  std::vector<topic_record> seconds_;
};
