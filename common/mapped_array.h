// Arrays of plain records in anonymous mappings of their own.
//
// An array grows by remapping: the system moves pages rather than bytes
// when it cannot grow where it stands, so growing never copies the records,
// and the address space taken stays close to their size (a limit on it
// fails a run only when the records themselves do not fit). Arrays of more
// than a few megabytes ask for huge pages, which spare the build most of
// its page faults.
//
// Growing reports failure instead of ending the run, so that a worker
// thread can hand its failure back to the thread that reports it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <type_traits>
#include <utility>

// Whether the process runs under a limit on its address space (ulimit -v);
// arrays then grow in smaller steps, and programs keep to one thread
// (usable_threads in worker_pool.h).
bool address_space_limited();

// The untyped mapping below mapped_array.
class mapped_block {
 public:
  mapped_block() = default;
  ~mapped_block() { release(); }
  mapped_block(const mapped_block&) = delete;
  mapped_block& operator=(const mapped_block&) = delete;
  // Hands the mapping over, as it is, without copying a byte.
  void swap(mapped_block& other) noexcept {
    std::swap(base_, other.base_);
    std::swap(mapped_bytes_, other.mapped_bytes_);
    std::swap(discarded_bytes_, other.discarded_bytes_);
  }

  // Makes room for at least bytes bytes, keeping the contents; false (errno
  // set) when the system has no more.
  // Huge pages are asked for unless huge_pages is false: a large array
  // filled at many places at once would have all of its huge pages taken
  // (and zeroed) at its start.
  bool grow_to(std::size_t bytes, bool huge_pages = true);
  // Gives the whole pages below offset back to the system; they are not
  // read again.
  void discard_below(std::size_t offset);
  // Gives the whole pages from from to before to back to the system: the
  // bytes there are not read again (those of pages they share with bytes
  // outside stay).
  void discard(std::size_t from, std::size_t to);
  void release();

  void* data() const { return base_; }
  std::size_t capacity() const { return mapped_bytes_; }

 private:
  void* base_ = nullptr;
  std::size_t mapped_bytes_ = 0;
  std::size_t discarded_bytes_ = 0;
};

template <class T>
class mapped_array {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  mapped_array() = default;
  // huge_pages false: an array that is given back a part at a time, or one
  // of several filled at once, whose huge pages would each take memory
  // that is not used yet.
  explicit mapped_array(bool huge_pages) : huge_pages_(huge_pages) {}

  // Appends a copy of item; false (errno set) when out of memory.
  bool push_back(const T& item) {
    if ((size_ + 1) * sizeof(T) > block_.capacity() &&
        !block_.grow_to((size_ + 1) * sizeof(T), huge_pages_))
      return false;
    data()[size_++] = item;
    return true;
  }
  // Appends copies of items; false (errno set) when out of memory.
  bool append(std::span<const T> items) {
    if ((size_ + items.size()) * sizeof(T) > block_.capacity() &&
        !block_.grow_to((size_ + items.size()) * sizeof(T), huge_pages_))
      return false;
    std::copy(items.begin(), items.end(), data() + size_);
    size_ += items.size();
    return true;
  }
  // Makes the array count items long, the new ones uninitialised; false
  // (errno set) when out of memory. Huge pages as for mapped_block.
  bool resize(std::size_t count, bool huge_pages = true) {
    if (count * sizeof(T) > block_.capacity() && !block_.grow_to(count * sizeof(T), huge_pages))
      return false;
    size_ = count;
    return true;
  }
  // The items below index are read no more: their memory goes back.
  void discard_below(std::size_t index) { block_.discard_below(index * sizeof(T)); }
  // The items from first to before last are read no more.
  void discard(std::size_t first, std::size_t last) {
    block_.discard(first * sizeof(T), last * sizeof(T));
  }
  void clear() {
    block_.release();
    size_ = 0;
  }
  void swap(mapped_array& other) noexcept {
    block_.swap(other.block_);
    std::swap(size_, other.size_);
    std::swap(huge_pages_, other.huge_pages_);
  }

  T* data() const { return static_cast<T*>(block_.data()); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](std::size_t index) const { return data()[index]; }
  std::span<T> all() const { return {data(), size_}; }

 private:
  mapped_block block_;
  std::size_t size_ = 0;
  bool huge_pages_ = true;
};
