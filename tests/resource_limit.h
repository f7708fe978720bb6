// Programs run under a limit that a user's shell sets (ulimit), on the CPUs
// of a taskset list.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "run_program.h"

// program with args in dir, under `ulimit limit` ("-v 40000": 40000 KiB
// of address space) and on the CPUs of cpus as taskset lists them ("": all
// that the test may use).
run_result run_limited(const std::string& limit, const std::string& cpus,
                       const std::string& program, const std::vector<std::string>& args,
                       const std::filesystem::path& dir);

// The least limit of address space, in KiB to within 1024, at which
// program with args in dir on the CPUs of cpus ends with a status of at
// most most_status; 0 when not even 1 GiB is enough.
std::size_t least_address_space(const std::string& cpus, const std::string& program,
                                const std::vector<std::string>& args,
                                const std::filesystem::path& dir, int most_status);
