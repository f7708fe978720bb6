#include "pager.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

extern char** environ;

namespace {

const char* pager_command() {
  for (const char* variable : {"GLOSS_PAGER", "PAGER"})
    if (const char* value = std::getenv(variable)) return value;
  return "less";
}

}  // namespace

pager::pager() {
  if (!::isatty(STDOUT_FILENO)) return;
  const char* command = pager_command();
  if (*command == '\0' || std::strcmp(command, "cat") == 0) return;

  int ends[2];
  if (::pipe(ends) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
  posix_spawn_file_actions_addclose(&actions, ends[0]);
  posix_spawn_file_actions_addclose(&actions, ends[1]);
  ::setenv("LESS", "FRX", 0);  // quit at the end of one screen, keep colours and the screen
  const char* argv[] = {"sh", "-c", command, nullptr};
  int failed =
      ::posix_spawn(&child_, "/bin/sh", &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(ends[0]);
  if (failed != 0) {  // no shell: the output is written directly
    child_ = -1;
    ::close(ends[1]);
    return;
  }
  std::fflush(stdout);
  ::dup2(ends[1], STDOUT_FILENO);
  ::close(ends[1]);
  // A reader who quits early closes the pipe: the write fails (EPIPE), and
  // the run ends quietly rather than by a signal.
  std::signal(SIGPIPE, SIG_IGN);
}

void pager::finish() {
  if (child_ <= 0) return;
  std::fflush(stdout);
  ::close(STDOUT_FILENO);
  while (::waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
  }
  child_ = -1;
}
