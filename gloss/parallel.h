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

#include "worker_pool.h"  // usable_threads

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
// every usable thread: ranges are split around a pivot, all of them at once,
// until there are two for each thread, and then sorted one a thread. A
// range too large for one thread is split by several: each partitions a
// block of it, and then the items on the wrong side of the range's cut
// are swapped, a share a thread. The result is that of std::sort.
template <class T, class Less>
void parallel_sort(std::span<T> items, Less less) {
  constexpr std::size_t small = 8192;
  const std::size_t threads = usable_threads();
  const std::size_t block = std::max(small, items.size() / (2 * threads));
  // Of a range: a block of its items, or a run of its swaps.
  struct share {
    std::size_t range, begin, end;
  };
  // Items of a range on the wrong side of its cut; at: how many wrong ones
  // on that side come before them.
  struct stretch {
    std::size_t begin, length, at;
  };
  struct cut_range {
    T pivot;
    std::size_t first_block = 0, blocks = 0;
    std::size_t cut = 0;  // items below the pivot
    std::vector<stretch> before, after;
  };
  std::vector<std::span<T>> ranges{items};
  for (const std::size_t wanted = 2 * threads; ranges.size() < wanted;) {
    std::vector<cut_range> cuts(ranges.size());
    std::vector<share> blocks;
    for (std::size_t r = 0; r < ranges.size(); ++r) {
      std::span<T> range = ranges[r];
      if (range.size() < small) continue;
      // The median of three medians of three, spread over the range: cuts
      // near the middle, so that the ranges come out of even size.
      auto median = [&](const T& a, const T& b, const T& c) -> const T& {
        return less(a, b) ? (less(b, c) ? b : (less(a, c) ? c : a))
                          : (less(a, c) ? a : (less(b, c) ? c : b));
      };
      auto at = [&](std::size_t ninth) -> const T& { return range[range.size() * ninth / 9]; };
      cuts[r].pivot = median(median(at(0), at(1), at(2)), median(at(3), at(4), at(5)),
                             median(at(6), at(7), at(8)));
      cuts[r].first_block = blocks.size();
      cuts[r].blocks = (range.size() + block - 1) / block;
      for (std::size_t i = 0; i < cuts[r].blocks; ++i)
        blocks.push_back(
            {r, range.size() * i / cuts[r].blocks, range.size() * (i + 1) / cuts[r].blocks});
    }
    if (blocks.empty()) break;                      // nothing to split any more
    std::vector<std::size_t> below(blocks.size());  // of each block, first in it
    run_parallel(blocks.size(), [&](std::size_t i) {
      const share& s = blocks[i];
      const T& pivot = cuts[s.range].pivot;
      auto begin = ranges[s.range].begin() + static_cast<std::ptrdiff_t>(s.begin);
      auto end = ranges[s.range].begin() + static_cast<std::ptrdiff_t>(s.end);
      below[i] = static_cast<std::size_t>(
          std::partition(begin, end, [&](const T& item) { return less(item, pivot); }) - begin);
    });
    // A block holds its items below the pivot, then the others: those of
    // the others before the range's cut and those below after it are the
    // same in number, and change places.
    std::vector<share> swaps;
    for (std::size_t r = 0; r < ranges.size(); ++r) {
      cut_range& c = cuts[r];
      for (std::size_t i = c.first_block; i < c.first_block + c.blocks; ++i) c.cut += below[i];
      std::size_t wrong_before = 0, wrong_after = 0;
      for (std::size_t i = c.first_block; i < c.first_block + c.blocks; ++i) {
        std::size_t begin = blocks[i].begin, middle = begin + below[i], end = blocks[i].end;
        if (middle < c.cut) {
          std::size_t length = std::min(end, c.cut) - middle;
          c.before.push_back({middle, length, wrong_before});
          wrong_before += length;
        }
        if (std::max(begin, c.cut) < middle) {
          std::size_t from = std::max(begin, c.cut);
          c.after.push_back({from, middle - from, wrong_after});
          wrong_after += middle - from;
        }
      }
      for (std::size_t k = 0; k < wrong_before; k += block)
        swaps.push_back({r, k, std::min(wrong_before, k + block)});
    }
    run_parallel(swaps.size(), [&](std::size_t j) {
      const share& s = swaps[j];
      const cut_range& c = cuts[s.range];
      auto holding = [&](const std::vector<stretch>& list) {
        return static_cast<std::size_t>(
            std::upper_bound(list.begin(), list.end(), s.begin,
                             [](std::size_t k, const stretch& x) { return k < x.at; }) -
            list.begin() - 1);
      };
      std::span<T> range = ranges[s.range];
      for (std::size_t k = s.begin, x = holding(c.before), y = holding(c.after); k < s.end;) {
        const stretch &from = c.before[x], &to = c.after[y];
        std::size_t n = std::min({from.at + from.length - k, to.at + to.length - k, s.end - k});
        std::swap_ranges(
            range.begin() + static_cast<std::ptrdiff_t>(from.begin + (k - from.at)),
            range.begin() + static_cast<std::ptrdiff_t>(from.begin + (k - from.at) + n),
            range.begin() + static_cast<std::ptrdiff_t>(to.begin + (k - to.at)));
        k += n;
        if (k == from.at + from.length) ++x;
        if (k == to.at + to.length) ++y;
      }
    });
    std::vector<std::span<T>> split;
    for (std::size_t r = 0; r < ranges.size(); ++r) {
      if (cuts[r].blocks == 0) {
        split.push_back(ranges[r]);
        continue;
      }
      for (std::span<T> part : {ranges[r].first(cuts[r].cut), ranges[r].subspan(cuts[r].cut)})
        if (!part.empty()) split.push_back(part);
    }
    if (split.size() == ranges.size()) break;  // nothing split any more
    ranges = std::move(split);
  }
  run_parallel(ranges.size(),
               [&](std::size_t r) { std::sort(ranges[r].begin(), ranges[r].end(), less); });
}
