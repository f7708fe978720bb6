#include "record_array.h"

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>

#include "diagnostics.h"

namespace {

// An index counts its topics in 32 bits.
constexpr std::size_t most_records = std::numeric_limits<std::int32_t>::max();
constexpr std::size_t least_reservation = std::size_t{64} << 20;
constexpr std::size_t least_growth = std::size_t{16} << 20;
constexpr std::size_t huge_page = std::size_t{2} << 20;  // growth stays page-aligned

}  // namespace

record_array::record_array() {
  // Reserved space costs no memory; where the system will not reserve it
  // all, a smaller reservation still holds millions of topics.
  for (reserved_bytes_ = most_records * sizeof(topic_record); reserved_bytes_ >= least_reservation;
       reserved_bytes_ /= 2) {
    void* space = ::mmap(nullptr, reserved_bytes_, PROT_NONE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (space != MAP_FAILED) {
      base_ = static_cast<topic_record*>(space);
      return;
    }
  }
  fatal_errno();
}

record_array::~record_array() { ::munmap(base_, reserved_bytes_); }

void record_array::push_back(const topic_record& record) {
  std::size_t needed = (size_ + 1) * sizeof(topic_record);
  if (needed > usable_bytes_) {
    std::size_t step = std::max(least_growth, usable_bytes_ / 4 / huge_page * huge_page);
    std::size_t grown = std::min(reserved_bytes_, usable_bytes_ + step);
    if (needed > grown || ::mprotect(reinterpret_cast<char*>(base_) + usable_bytes_,
                                     grown - usable_bytes_, PROT_READ | PROT_WRITE) != 0) {
      errno = ENOMEM;
      fatal_errno();
    }
    usable_bytes_ = grown;
  }
  base_[size_++] = record;
}
