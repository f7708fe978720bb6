#include "worker_pool.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <new>

#include "diagnostics.h"
#include "mapped_array.h"  // address_space_limited

namespace {

// Enough for glossbind's deepest sort (one level per name byte) and the scans; a
// small stack keeps a thread within a tight limit on the address space.
constexpr std::size_t stack_bytes = std::size_t{1} << 20;

struct start_request {
  worker_pool* pool;
  unsigned worker;
  unsigned long long run;
};

// A worker whose allocation fails cannot hand its failure on: the others
// may be waiting for the work it leaves undone. The run ends here, on every
// worker the caller included, while the job and what it uses are all still
// there; an exception let out of the caller's run would take them away
// under the feet of the workers that are still in it.
void do_or_end_the_run(const worker_pool::job& work, unsigned worker) {
  try {
    work(worker);
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    fatal_errno();
  }
}

}  // namespace

unsigned usable_cpus() {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

unsigned usable_threads() { return address_space_limited() ? 1 : usable_cpus(); }

worker_pool::worker_pool(unsigned most_workers) : most_(std::max(1u, most_workers)) {
  threads_.reserve(most_);
}

worker_pool::~worker_pool() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  started_.notify_all();
  for (pthread_t thread : threads_) ::pthread_join(thread, nullptr);
}

unsigned worker_pool::size() const {
  std::lock_guard lock(mutex_);
  return static_cast<unsigned>(threads_.size()) + 1;
}

void worker_pool::run(const job& work) {
  {
    std::lock_guard lock(mutex_);
    work_ = &work;
    ++run_number_;
    busy_ = static_cast<unsigned>(threads_.size()) + 1;
  }
  started_.notify_all();
  do_or_end_the_run(work, 0);
  std::unique_lock lock(mutex_);
  --busy_;
  finished_.wait(lock, [&] { return busy_ == 0; });
  work_ = nullptr;
}

bool worker_pool::add_worker() {
  std::lock_guard lock(mutex_);
  if (threads_.size() + 1 >= most_ || work_ == nullptr) return false;
  auto* request = new (std::nothrow)
      start_request{this, static_cast<unsigned>(threads_.size()) + 1, run_number_};
  if (request == nullptr) return false;

  pthread_attr_t attributes;
  ::pthread_attr_init(&attributes);
  ::pthread_attr_setstacksize(&attributes, stack_bytes);
  // Signals are for the thread that reports and cleans up, not for workers.
  sigset_t all, before;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  pthread_t thread;
  int error = ::pthread_create(&thread, &attributes, start, request);
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  ::pthread_attr_destroy(&attributes);
  if (error != 0) {
    delete request;
    return false;
  }
  threads_.push_back(thread);
  ++busy_;  // it joins the run under way
  return true;
}

void* worker_pool::start(void* arg) {
  start_request request = *static_cast<start_request*>(arg);
  delete static_cast<start_request*>(arg);
  request.pool->serve(request.worker, request.run);
  return nullptr;
}

// Runs the run it was started in, then each later one, until the pool closes.
void worker_pool::serve(unsigned worker, unsigned long long joined_run) {
  unsigned long long done = joined_run - 1;
  for (;;) {
    const job* work;
    {
      std::unique_lock lock(mutex_);
      started_.wait(lock, [&] { return closing_ || run_number_ != done; });
      if (closing_) return;
      done = run_number_;
      work = work_;
    }
    do_or_end_the_run(*work, worker);
    std::lock_guard lock(mutex_);
    if (--busy_ == 0) finished_.notify_all();
  }
}
