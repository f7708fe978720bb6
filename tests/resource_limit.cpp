/*
 * Runs a program through sh, which sets the limit and then becomes the program, and finds the
 * least address space that will do by halving a range of limits, with one run for each try.
 */
#include "resource_limit.h"

run_result run_limited(const std::string& limit, const std::string& cpus,
                       const std::string& program, const std::vector<std::string>& args,
                       const std::filesystem::path& dir) {
  // The last "sh" is $0, so that "$@" starts at the word after it; exec makes the status the
  // program's own.
  std::vector<std::string> line{"-c", "ulimit " + limit + " && exec \"$@\"", "sh"};
  if (!cpus.empty()) line.insert(line.end(), {"/usr/bin/taskset", "-c", cpus});
  line.push_back(program);
  line.insert(line.end(), args.begin(), args.end());
  return run_program("/bin/sh", line, dir);
}

std::size_t least_address_space(const std::string& cpus, const std::string& program,
                                const std::vector<std::string>& args,
                                const std::filesystem::path& dir, int most_status) {
  // A run killed by a signal has status -1 and does not fit.
  auto fits = [&](std::size_t kib) {
    int status = run_limited("-v " + std::to_string(kib), cpus, program, args, dir).status;
    return status >= 0 && status <= most_status;
  };
  // The least that fits is above low and at most high.
  std::size_t low = 1024, high = std::size_t{1} << 20;
  if (!fits(high)) return 0;
  // high is known to fit, while the first low, 1024, is never tried. The first middle is 524800.
  while (high - low > 1024) {
    std::size_t middle = low + (high - low) / 2;
    (fits(middle) ? high : low) = middle;
  }
  return high;
}
