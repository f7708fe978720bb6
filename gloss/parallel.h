// Work spread over the CPUs that this process may use.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "worker_pool.h"  // usable_cpus

// How many more files the process may open now, counted up to most: the
// descriptors below its limit that are not in use.
std::size_t free_descriptors(std::size_t most);

// An allocator that leaves new elements of a trivial type unset: a vector
// that grows with it is filled by the threads that first touch its pages,
// not cleared by one thread before.
template <class T>
struct uninitialized_allocator : std::allocator<T> {
  static_assert(std::is_trivially_default_constructible_v<T>);
  template <class U>
  struct rebind {
    using other = uninitialized_allocator<U>;
  };
  using std::allocator<T>::allocator;
  template <class U>
  void construct(U* place) noexcept {
    ::new (static_cast<void*>(place)) U;
  }
  template <class U, class... Args>
  void construct(U* place, Args&&... args) {
    ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
  }
};
template <class T>
using uninitialized_vector = std::vector<T, uninitialized_allocator<T>>;

// Runs task(0) to task(count - 1), each once, on up to usable_threads()
// threads, the calling one among them; returns when all are done. Tasks
// must not end the process: they keep what went wrong for the caller. What
// one throws all the same is thrown to the caller when all threads have
// stopped, and a fatal error meets the caller's thread handler.
// A task that has files open while it runs says how many at most: no more
// threads run than the descriptors the process may still open allow them,
// and so a low limit on open files costs speed, not the run.
void run_parallel(std::size_t count, std::size_t descriptors_a_task,
                  const std::function<void(std::size_t)>& task);
inline void run_parallel(std::size_t count, const std::function<void(std::size_t)>& task) {
  run_parallel(count, 0, task);
}

// Sorts items by less, a strict order in which no two items are equal, on
// every usable CPU: ranges are split around a pivot, all of them at once,
// until there are a few for each CPU, and then sorted one a thread. The
// result is that of std::sort.
template <class T, class Less>
void parallel_sort(std::span<T> items, Less less) {
  constexpr std::size_t small = 8192;
  std::vector<std::span<T>> ranges{items};
  for (const std::size_t wanted = 4 * std::size_t{usable_cpus()}; ranges.size() < wanted;) {
    std::vector<std::span<T>> split(2 * ranges.size());
    run_parallel(ranges.size(), [&](std::size_t r) {
      std::span<T> range = ranges[r];
      if (range.size() < small) {
        split[2 * r] = range;
        return;
      }
      T a = range.front(), b = range[range.size() / 2], c = range.back();
      const T& pivot = less(a, b) ? (less(b, c) ? b : (less(a, c) ? c : a))
                                  : (less(a, c) ? a : (less(b, c) ? c : b));
      T held = pivot;
      auto middle = std::partition(range.begin(), range.end(),
                                   [&](const T& item) { return less(item, held); });
      auto cut = static_cast<std::size_t>(middle - range.begin());
      split[2 * r] = range.first(cut);
      split[2 * r + 1] = range.subspan(cut);
    });
    std::erase_if(split, [](std::span<T> range) { return range.empty(); });
    if (split.size() == ranges.size()) break;  // nothing split any more
    ranges = std::move(split);
  }
  run_parallel(ranges.size(),
               [&](std::size_t r) { std::sort(ranges[r].begin(), ranges[r].end(), less); });
}
