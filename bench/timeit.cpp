// timeit: runs a command repeatedly and prints the median, lowest and
// highest wall time in seconds and the highest peak resident memory in KiB:
//
//   timeit RUNS OUTPUT command [arg...]
//
// The command's standard output goes to the file OUTPUT (a real file: some
// programs stop early when they see /dev/null), its standard error to
// /dev/null. A run that does not exit with status 0 is an error.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: timeit runs output command [arg...]\n");
    return 2;
  }
  int runs = std::atoi(argv[1]);
  std::vector<double> seconds;
  long peak_kib = 0;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
      int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int null = open("/dev/null", O_RDWR);
      dup2(out, 1);
      dup2(null, 2);
      dup2(null, 0);
      execvp(argv[3], argv + 3);
      _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    seconds.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    peak_kib = std::max(peak_kib, usage.ru_maxrss);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "timeit: %s failed\n", argv[3]);
      return 1;
    }
  }
  std::sort(seconds.begin(), seconds.end());
  std::printf("%.6f %.6f %.6f %ld\n", seconds[seconds.size() / 2], seconds.front(), seconds.back(),
              peak_kib);
  return 0;
}
