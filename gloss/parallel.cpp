#include "parallel.h"

#include <fcntl.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// How many more files the process may open now, counted up to most: the
// descriptors below its limit that are not in use.
std::size_t free_descriptors(std::size_t most) {
  rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return most;
  const int saved = errno;
  // Counted from 0, as opens take the lowest free number, and no further
  // than most free ones: a high or no limit costs only the ones in use.
  std::size_t free = 0;
  for (rlim_t fd = 0; free < most && fd < limit.rlim_cur && fd <= INT_MAX; ++fd)
    if (::fcntl(static_cast<int>(fd), F_GETFD) == -1 && errno == EBADF) ++free;
  errno = saved;
  return free;
}

}  // namespace

void run_parallel(std::size_t count, std::size_t descriptors_a_task,
                  const std::function<void(std::size_t)>& task) {
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;) task(i);
  };
  std::size_t helpers = std::min<std::size_t>(usable_cpus(), count);
  if (descriptors_a_task > 0 && helpers > 1)
    helpers = std::max<std::size_t>(
        1, free_descriptors(helpers * descriptors_a_task) / descriptors_a_task);
  std::vector<std::thread> threads;
  for (std::size_t i = 1; i < helpers; ++i) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer threads do the same work
    }
  }
  work();
  for (std::thread& thread : threads) thread.join();
}
