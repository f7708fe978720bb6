/*
 * Keeps records in an anonymous mapping, made at the first push_back and enlarged by grow()
 * whenever the next record would not fit.
 */
#include "record_array.h"

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>

#include "diagnostics.h"

namespace {

// An index counts its topics in 32 bits.
constexpr std::size_t most_bytes = std::numeric_limits<std::int32_t>::max() * sizeof(topic_record);
constexpr std::size_t first_bytes = std::size_t{1} << 20;
constexpr std::size_t page_bytes = std::size_t{4} << 10;

}  // namespace

record_array::~record_array() {
  if (base_ != nullptr) ::munmap(base_, mapped_bytes_);
}

// A quarter more each time: few remappings, and little mapped beyond use.
void record_array::grow() {
  // From 1 MiB the next size is 1310720 bytes, 320 pages; a size between pages is rounded down.
  std::size_t bytes = std::min(
      most_bytes,
      std::max(first_bytes, (mapped_bytes_ + mapped_bytes_ / 4) / page_bytes * page_bytes));
  void* space = base_ == nullptr ? ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                                 : ::mremap(base_, mapped_bytes_, bytes, MREMAP_MAYMOVE);
  // At most_bytes the size can no longer rise, which counts as out of memory too.
  if (bytes <= mapped_bytes_ || space == MAP_FAILED) {
    errno = ENOMEM;
    fatal_errno();
  }
  // The mapping may have moved: pointers and spans taken earlier no longer hold.
  base_ = static_cast<topic_record*>(space);
  mapped_bytes_ = bytes;
}

void record_array::push_back(const topic_record& record) {
  if ((size_ + 1) * sizeof(topic_record) > mapped_bytes_) grow();
  base_[size_++] = record;
}
