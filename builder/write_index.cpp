#include "write_index.h"

#include <array>

#include "diagnostics.h"

namespace {

// Records go out in batches: one call per record would cost more than
// encoding it.
constexpr std::size_t batch_records = 4096;

void write_records(std::FILE* out, std::span<const std::byte> bytes) {
  std::size_t count = bytes.size() / record_size;
  if (std::fwrite(bytes.data(), record_size, count, out) != count) fatal_errno();
}

}  // namespace

void write_index(std::FILE* out, const index_header& header, std::span<const std::byte> file_table,
                 topic_table& topics) {
  auto head = encode_header(header);
  std::fwrite(head.data(), head.size(), 1, out);
  std::fwrite(file_table.data(), slot_size, file_table.size() / slot_size, out);
  if (std::ferror(out)) fatal_errno();

  static std::array<std::byte, batch_records * record_size> batch;
  std::size_t filled = 0;
  topics.for_each_in_order([&](const topic_record& record) {
    encode_record(record, std::span<std::byte, record_size>(batch.data() + filled, record_size));
    filled += record_size;
    if (filled == batch.size()) {
      write_records(out, batch);
      filled = 0;
    }
  });
  write_records(out, std::span(batch).first(filled));
}
