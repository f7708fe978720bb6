#include "record_order.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <utility>

#include "diagnostics.h"

namespace {

// Below this many records, comparing beats counting.
constexpr std::size_t few_records = 48;
// Records moved between two returns of memory to the system, in a scatter:
// 2.5 MiB, so that a worker's array shrinks as the whole one fills (the
// peak stays near one copy) at one call for every 65536 records.
constexpr std::size_t scatter_step = std::size_t{1} << 16;

unsigned char byte_at(const topic_record& record, std::size_t depth) {
  return static_cast<unsigned char>(record.name[depth]);
}

using byte_counts = std::array<std::size_t, 256>;

// Distributes records that agree on their first depth bytes in place into
// one bucket per byte value at depth (an American flag pass) and gives the
// bucket sizes.
byte_counts partition_on(std::span<topic_record> records, std::size_t depth) {
  byte_counts count{};
  for (const topic_record& record : records) ++count[byte_at(record, depth)];
  byte_counts next, end;
  std::size_t start = 0;
  for (std::size_t b = 0; b < 256; ++b) {
    next[b] = start;
    start += count[b];
    end[b] = start;
  }
  for (std::size_t b = 0; b < 256; ++b) {
    while (next[b] < end[b]) {
      unsigned char value = byte_at(records[next[b]], depth);
      if (value == b)
        ++next[b];
      else
        std::swap(records[next[b]], records[next[value]++]);
    }
  }
  return count;
}

// Records of one name into scan order; mostly they are in it already.
void sort_by_place(std::span<topic_record> records) {
  if (!std::is_sorted(records.begin(), records.end(), index_order_less))
    std::sort(records.begin(), records.end(), index_order_less);
}

// Sorts records that agree on their first depth bytes. Bucket 0 holds the
// names that end there, all the same name: those are put in scan order.
void radix_sort(std::span<topic_record> records, std::size_t depth) {
  if (depth == name_size) return sort_by_place(records);
  if (records.size() < few_records) {
    std::sort(records.begin(), records.end(), index_order_less);
    return;
  }
  byte_counts count = partition_on(records, depth);
  std::size_t start = 0;
  for (std::size_t b = 0; b < 256; start += count[b++]) {
    if (count[b] < 2) continue;
    std::span<topic_record> bucket = records.subspan(start, count[b]);
    if (b == 0)
      sort_by_place(bucket);
    else
      radix_sort(bucket, depth + 1);
  }
}

// Parts of the sort waiting for a worker; a worker that splits a large part
// hands the pieces back here, so that no part keeps one worker busy while
// the others wait.
class sort_jobs {
 public:
  struct job {
    std::size_t begin, end, depth;
  };

  // Adds the jobs at once: one wake-up for all of them.
  void add(std::span<const job> more) {
    if (more.empty()) return;
    {
      std::lock_guard lock(mutex_);
      waiting_.insert(waiting_.end(), more.begin(), more.end());
      unfinished_ += more.size();
    }
    ready_.notify_all();
  }
  // Waits for a job; false when all are done.
  bool take(job& next) {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return !waiting_.empty() || unfinished_ == 0; });
    if (waiting_.empty()) return false;
    next = waiting_.back();
    waiting_.pop_back();
    return true;
  }
  void finish() {
    std::lock_guard lock(mutex_);
    if (--unfinished_ == 0) ready_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<job> waiting_;
  std::size_t unfinished_ = 0;
};

input_place place_of(const topic_record& record) { return {record.file_number, record.offset}; }

}  // namespace

// As name_less, eight bytes at a time, but with the places as the last word.
bool index_order_less(const topic_record& a, const topic_record& b) {
  for (std::size_t i = 0; i < name_size; i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, &a.name[i], sizeof x);
    std::memcpy(&y, &b.name[i], sizeof y);
    if (x != y) {
      if constexpr (std::endian::native == std::endian::little) {
        x = __builtin_bswap64(x);
        y = __builtin_bswap64(y);
      }
      return x < y;
    }
  }
  return place_of(a) < place_of(b);
}

record_order::record_order(std::span<scan_results> found, worker_pool& pool) : pool_(pool) {
  gather(found);
  sort();
}

void record_order::gather(std::span<scan_results> found) {
  std::size_t total = 0;
  std::vector<byte_counts> start_of(found.size());  // by worker: where its records of a byte go
  for (std::size_t b = 0; b < 256; ++b) {
    run_start_[b] = total;
    for (std::size_t w = 0; w < found.size(); ++w) {
      start_of[w][b] = total;
      total += found[w].first_byte_count[b];
    }
  }
  run_start_[256] = total;

  std::size_t parts_found = 0;
  for (const scan_results& part : found) parts_found += part.records.empty() ? 0 : 1;
  if (parts_found > 1 && all_.resize(total, false)) {
    std::size_t parts = found.size(), workers = pool_.size();
    pool_.run([&](unsigned worker) {
      for (std::size_t w = worker; w < parts; w += workers) {
        scan_results& part = found[w];
        byte_counts& next = start_of[w];
        for (std::size_t i = 0; i < part.records.size(); ++i) {
          const topic_record& record = part.records[i];
          all_[next[byte_at(record, 0)]++] = record;
          if ((i + 1) % scatter_step == 0) part.records.discard_below(i + 1);
        }
        part.records.clear();
      }
    });
    return;
  }
  // All in one worker's array, or no room for a second copy: the largest
  // worker's array becomes the one, the others are moved onto its end one
  // at a time, and the records are put in runs by their first byte in place.
  all_.clear();
  auto largest = std::max_element(found.begin(), found.end(), [](auto& a, auto& b) {
    return a.records.size() < b.records.size();
  });
  all_.swap(largest->records);
  for (scan_results& part : found) {
    std::span<topic_record> from = part.records.all();
    if (from.empty()) continue;
    std::size_t filled = all_.size();
    if (!all_.resize(filled + from.size())) fatal_errno();
    std::copy(from.begin(), from.end(), all_.data() + filled);
    part.records.clear();
  }
  partition_on(all_.all(), 0);
}

void record_order::sort() {
  std::span<topic_record> all = all_.all();
  // A part this large is split among the workers rather than sorted by one:
  // a quarter of a worker's share, so that the workers' loads even out, and
  // at least 16384 records, below which a split is not worth handing out.
  std::size_t large = std::max<std::size_t>(all.size() / (4 * pool_.most_workers()), 1 << 14);
  sort_jobs jobs;
  std::vector<std::pair<std::size_t, std::size_t>> runs;  // size, first byte
  for (std::size_t b = 1; b < 256; ++b)
    if (run_start_[b + 1] - run_start_[b] > 1)
      runs.emplace_back(run_start_[b + 1] - run_start_[b], b);
  std::sort(runs.begin(), runs.end());  // the largest taken first
  if (runs.empty()) return;
  std::vector<sort_jobs::job> first;
  for (auto [size, b] : runs) first.push_back({run_start_[b], run_start_[b + 1], 1});
  jobs.add(first);

  pool_.run([&](unsigned) {
    sort_jobs::job next;
    while (jobs.take(next)) {
      std::span<topic_record> part = all.subspan(next.begin, next.end - next.begin);
      if (part.size() < large || next.depth == name_size) {
        radix_sort(part, next.depth);
      } else {
        byte_counts count = partition_on(part, next.depth);
        std::vector<sort_jobs::job> parts;
        std::size_t start = next.begin;
        for (std::size_t b = 0; b < 256; start += count[b++]) {
          if (count[b] < 2) continue;
          // Names that end here are all the same: only their places are left to sort.
          parts.push_back({start, start + count[b], b == 0 ? name_size : next.depth + 1});
        }
        jobs.add(parts);
      }
      jobs.finish();
    }
  });
}

std::size_t record_order::part_begin(unsigned part, unsigned parts) const {
  return all_.size() * part / parts;
}

std::vector<std::vector<redefinition>> record_order::redefinitions() const {
  unsigned parts = pool_.size();
  std::vector<std::vector<redefinition>> found(parts);
  std::span<topic_record> all = all_.all();
  pool_.run([&](unsigned worker) {
    if (worker >= parts) return;
    std::vector<redefinition>& mine = found[worker];
    for (std::size_t i = std::max<std::size_t>(part_begin(worker, parts), 1),
                     end = part_begin(worker + 1, parts);
         i < end; ++i)
      if (same_name(all[i], all[i - 1])) mine.push_back({all[i].file_number, all[i].offset, i});
    std::sort(mine.begin(), mine.end(), [](const redefinition& a, const redefinition& b) {
      return std::pair(a.file, a.offset) < std::pair(b.file, b.offset);
    });
  });
  return found;
}

std::vector<std::span<const topic_record>> record_order::unique_records() {
  std::span<topic_record> all = all_.all();
  unsigned parts = pool_.size();
  std::vector<std::span<const topic_record>> kept(parts);
  // Whether each part begins with a redefinition, told before any part is
  // moved: the record before it is in the part before.
  std::vector<char> again_at_start(parts);
  for (unsigned part = 0; part < parts; ++part) {
    std::size_t begin = part_begin(part, parts);
    again_at_start[part] = begin > 0 && begin < all.size() && same_name(all[begin], all[begin - 1]);
  }
  pool_.run([&](unsigned part) {
    if (part >= parts) return;
    std::size_t begin = part_begin(part, parts), end = part_begin(part + 1, parts), out = begin;
    for (std::size_t i = begin; i < end; ++i) {
      if (i == begin ? again_at_start[part] : same_name(all[i], all[i - 1])) continue;
      topic_record record = all[i];
      if constexpr (std::endian::native != std::endian::little) {
        // The index's byte order, in place: the record table is written as it is.
        encode_record(record, std::as_writable_bytes(all.subspan(out, 1)).first<record_size>());
        ++out;
        continue;
      }
      all[out++] = record;
    }
    kept[part] = all.subspan(begin, out - begin);
  });
  return kept;
}
