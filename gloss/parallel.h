// Work spread over the CPUs that this process may use.
#pragma once

#include <cstddef>
#include <functional>

// The CPUs the process may run on (its affinity), at least 1.
unsigned usable_cpus();

// Runs task(0) to task(count - 1), each once, on up to usable_cpus()
// threads, the calling one among them; returns when all are done. Tasks
// must not end the process: they keep what went wrong for the caller.
void run_parallel(std::size_t count, const std::function<void(std::size_t)>& task);
