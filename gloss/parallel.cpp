#include "parallel.h"

#include <fcntl.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "diagnostics.h"

namespace {}  // namespace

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

void run_parallel(std::size_t count, std::size_t descriptors_a_task,
                  const std::function<void(std::size_t)>& task) {
  std::atomic<std::size_t> next{0};
  // What a task throws (an allocation that failed; the library's fatal
  // errors) is thrown again here once every thread has stopped, the first
  // that was caught; the others take no further task.
  std::mutex failure_lock;
  std::exception_ptr failure;
  auto work = [&] {
    try {
      for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;) task(i);
    } catch (...) {
      std::lock_guard<std::mutex> hold(failure_lock);
      if (!failure) failure = std::current_exception();
      next.store(count, std::memory_order_relaxed);
    }
  };
  // A fatal error in a helper ends the run as it would on this thread.
  const fatal_handler on_fatal = set_thread_fatal_handler(nullptr);
  set_thread_fatal_handler(on_fatal);
  auto helper = [&] {
    set_thread_fatal_handler(on_fatal);
    work();
  };
  std::size_t helpers = std::min<std::size_t>(usable_threads(), count);
  if (descriptors_a_task > 0 && helpers > 1)
    helpers = std::max<std::size_t>(
        1, free_descriptors(helpers * descriptors_a_task) / descriptors_a_task);
  std::vector<std::thread> threads;
  try {
    threads.reserve(helpers - 1);
    for (std::size_t i = 1; i < helpers; ++i) threads.emplace_back(helper);
  } catch (const std::exception&) {
    // fewer threads do the same work (no thread, or no memory for one)
  }
  work();
  for (std::thread& thread : threads) thread.join();
  if (failure) std::rethrow_exception(failure);
}
