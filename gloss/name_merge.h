// The names of every index on the path, merged: in name order, each once,
// with the first index on the path that has it (the one a lookup shows).
// A record that the index's help_file_of rejects is passed over, so that
// the name comes from the next index that has it, if any.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "help_index.h"
#include "index_path.h"

class name_merge {
 public:
  // The names from the first one that is not below from in name order (all
  // of them when from is empty) to the last.
  explicit name_merge(const std::vector<path_index>& indexes, std::string_view from = {});

  struct entry {
    const topic_record* record;  // its name is record_name(*record)
    std::size_t index;           // the position of its index on the path
  };
  // The next name, or null after the last; valid until the next call.
  const entry* next();

 private:
  // The next record of cursor i whose help file resolves, or null.
  const topic_record* next_usable(std::size_t i);

  const std::vector<path_index>& indexes_;
  std::vector<std::unique_ptr<record_cursor>> cursors_;
  std::vector<const topic_record*> heads_;  // each cursor's next record, or null
  std::vector<std::size_t> given_;          // the cursors whose head was last given
  entry current_{};
};
