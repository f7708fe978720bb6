#include "mapped_array.h"

#include <sys/mman.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>

namespace {

constexpr std::size_t page_bytes = std::size_t{4} << 10;
// The least a mapping starts at: a small build maps once, and a large one
// doubles from here rather than from a page.
constexpr std::size_t first_bytes = std::size_t{1} << 20;
constexpr std::size_t huge_page_bytes = std::size_t{2} << 20;

std::size_t whole_pages(std::size_t bytes) {
  return (bytes + page_bytes - 1) / page_bytes * page_bytes;
}

// The next size of a mapping of bytes: twice the size each time, so that
// there are few remappings (each one stops every thread of the process for
// a moment); what is mapped beyond use is never touched, so it costs
// address space but no memory. Under a limit on the address space, a
// quarter more each time, which leaves room for what else is mapped.
std::size_t next_size(std::size_t bytes) {
  return address_space_limited() ? bytes + bytes / 4 : 2 * bytes;
}

}  // namespace

bool address_space_limited() {
  static const bool limited = [] {
    struct rlimit limit;
    return ::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
  }();
  return limited;
}

// Under a limit, just what is asked for may still fit when more does not.
bool mapped_block::grow_to(std::size_t bytes, bool huge_pages) {
  std::size_t wanted = whole_pages(std::max({bytes, first_bytes, next_size(mapped_bytes_)}));
  if (wanted < bytes) {
    errno = ENOMEM;
    return false;
  }
  void* space = base_ == nullptr ? ::mmap(nullptr, wanted, PROT_READ | PROT_WRITE,
                                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                                 : ::mremap(base_, mapped_bytes_, wanted, MREMAP_MAYMOVE);
  if (space == MAP_FAILED) {
    wanted = whole_pages(bytes);
    space = base_ == nullptr ? ::mmap(nullptr, wanted, PROT_READ | PROT_WRITE,
                                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                             : ::mremap(base_, mapped_bytes_, wanted, MREMAP_MAYMOVE);
    if (space == MAP_FAILED) {
      errno = ENOMEM;
      return false;
    }
  }
#ifdef MADV_HUGEPAGE
  // A mapping of less than two huge pages may hold no aligned one at all.
  if (huge_pages && wanted >= 2 * huge_page_bytes) ::madvise(space, wanted, MADV_HUGEPAGE);
#endif
  base_ = space;
  mapped_bytes_ = wanted;
  return true;
}

void mapped_block::discard_below(std::size_t offset) {
  std::size_t end = std::min(offset / page_bytes * page_bytes, mapped_bytes_);
  if (end <= discarded_bytes_) return;
  ::madvise(static_cast<char*>(base_) + discarded_bytes_, end - discarded_bytes_, MADV_DONTNEED);
  discarded_bytes_ = end;
}

void mapped_block::discard(std::size_t from, std::size_t to) {
  std::size_t first = std::max(whole_pages(from), discarded_bytes_);
  std::size_t end = std::min(to / page_bytes * page_bytes, mapped_bytes_);
  if (first < end) ::madvise(static_cast<char*>(base_) + first, end - first, MADV_DONTNEED);
}

void mapped_block::release() {
  if (base_ != nullptr) ::munmap(base_, mapped_bytes_);
  base_ = nullptr;
  mapped_bytes_ = discarded_bytes_ = 0;
}
