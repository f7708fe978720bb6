// Threads for the phases of a program's work (glossbind's build,
// glosscheck's scan), and how many of them a program runs.
//
// The calling thread is worker 0 and does its share; more workers are
// started on demand, never more than a pool is made for (usable_threads()
// in the programs). A worker that cannot be started (a limit on threads or
// on the address space) is simply not there: every phase is written for
// any number of workers, one included, and what a program writes does not
// depend on how many there are.
#pragma once

#include <pthread.h>

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

// The CPUs the process may run on (its affinity mask, as taskset sets it);
// at least 1.
unsigned usable_cpus();

// The threads that a program runs side by side: one for each usable CPU,
// but one alone under a limit on the address space (ulimit -v). The C
// library's malloc gives each thread that allocates an arena of its own,
// which sets aside tens of megabytes of address space: with a thread for
// each CPU, whether a run fits under the limit would depend on how many
// CPUs the machine has. Under a limit, memory is worth more than time.
unsigned usable_threads();

class worker_pool {
 public:
  using job = std::function<void(unsigned worker)>;

  // At most most_workers workers, the caller included (at least 1).
  explicit worker_pool(unsigned most_workers);
  ~worker_pool();
  worker_pool(const worker_pool&) = delete;
  worker_pool& operator=(const worker_pool&) = delete;

  unsigned most_workers() const { return most_; }
  // The workers there are now, the caller included.
  unsigned size() const;

  // Runs work(worker) on every worker, the caller as worker 0, and returns
  // once all of them have returned. Workers started during the run join it.
  // An allocation that fails on any worker, the caller included, is fatal
  // ("Cannot allocate memory") where it fails: run does not throw it, as
  // the other workers would be left in a job that is gone.
  void run(const job& work);

  // From inside a run: starts one more worker, which joins the run; false
  // when there are most_workers already or none can be started.
  bool add_worker();

 private:
  void serve(unsigned worker, unsigned long long joined_run);
  static void* start(void* arg);

  const unsigned most_;
  mutable std::mutex mutex_;
  std::condition_variable started_, finished_;
  std::vector<pthread_t> threads_;
  const job* work_ = nullptr;
  unsigned long long run_number_ = 0;
  unsigned busy_ = 0;
  bool closing_ = false;
};
