#include "write_index.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include "diagnostics.h"

namespace {

// The size of the slices handed to the system and, with durable, to the
// disk: large, so that the calls are few, and still a small part of a large
// index, so that the disk is writing long before the last slice.
constexpr std::size_t slice_bytes = std::size_t{8} << 20;

// Starts the disk writing the bytes handed over so far, from written on.
class early_write_back {
 public:
  early_write_back(std::FILE* out, bool durable) : out_(out) {
    struct stat status;
    fd_ =
        durable && ::fstat(fileno(out), &status) == 0 && S_ISREG(status.st_mode) ? fileno(out) : -1;
    if (fd_ >= 0) start_ = ::ftello(out);
  }

  void handed_over() {
    if (fd_ < 0 || start_ < 0) return;
    if (std::fflush(out_) != 0) fatal_errno();
    off_t now = ::ftello(out_);
#ifdef SYNC_FILE_RANGE_WRITE
    if (now > start_) ::sync_file_range(fd_, start_, now - start_, SYNC_FILE_RANGE_WRITE);
#endif
    start_ = now;
  }

 private:
  std::FILE* out_;
  int fd_ = -1;
  off_t start_ = -1;
};

}  // namespace

void write_index(std::FILE* out, const index_header& header, std::span<const std::byte> file_table,
                 const std::vector<std::span<const topic_record>>& records, bool durable) {
  auto head = encode_header(header);
  std::fwrite(head.data(), head.size(), 1, out);
  std::fwrite(file_table.data(), slot_size, file_table.size() / slot_size, out);
  if (std::ferror(out)) fatal_errno();

  static_assert(sizeof(topic_record) == record_size, "records are written as they lie");
  early_write_back disk(out, durable);
  for (std::span<const topic_record> part : records) {
    while (!part.empty()) {
      std::size_t count = std::min(part.size(), slice_bytes / record_size);
      if (std::fwrite(part.data(), record_size, count, out) != count) fatal_errno();
      part = part.subspan(count);
      disk.handed_over();
    }
  }
}
