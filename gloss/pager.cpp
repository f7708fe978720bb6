#include "pager.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>

#include "colon_list.h"

extern char** environ;

namespace {

// Whether a search of PATH, as the shell makes it, finds the program.
bool on_path(const char* program) {
  std::string search;
  if (const char* path = std::getenv("PATH")) {
    search = path;
  } else {  // the shell's own default
    search.resize(::confstr(_CS_PATH, nullptr, 0));
    ::confstr(_CS_PATH, search.data(), search.size());
    search.resize(std::strlen(search.c_str()));
  }
  for (const std::string& folder : split_colon_list(search)) {
    std::string file = (folder.empty() ? "." : folder) + "/" + program;
    struct stat status;
    if (::stat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
        ::access(file.c_str(), X_OK) == 0)
      return true;
  }
  return false;
}

std::optional<std::string> pager_command() {
  for (const char* variable : {"GLOSS_PAGER", "PAGER"})
    if (const char* value = std::getenv(variable)) return value;
  if (on_path("less")) return "less";
  return std::nullopt;
}

}  // namespace

pager::pager() {
  if (!::isatty(STDOUT_FILENO)) return;
  std::optional<std::string> command = pager_command();
  if (!command || command->empty() || *command == "cat") return;
  command_ = *command;

  int ends[2];
  if (::pipe(ends) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
  posix_spawn_file_actions_addclose(&actions, ends[0]);
  posix_spawn_file_actions_addclose(&actions, ends[1]);
  // The keys are the pager's alone while it runs; it gets the signals at
  // their defaults, whatever gloss was started with.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int signal : {SIGINT, SIGQUIT, SIGPIPE}) sigaddset(&defaults, signal);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGINT, &ignore, &saved_interrupt_);
  ::sigaction(SIGQUIT, &ignore, &saved_quit_);

  ::setenv("LESS", "FRX", 0);  // quit at the end of one screen, keep colours and the screen
  const char* argv[] = {"sh", "-c", command_.c_str(), nullptr};
  int failed = ::posix_spawn(&child_, "/bin/sh", &actions, &attributes,
                             const_cast<char* const*>(argv), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(ends[0]);
  if (failed != 0) {  // no shell: the output is written directly
    child_ = -1;
    ::close(ends[1]);
    ::sigaction(SIGINT, &saved_interrupt_, nullptr);
    ::sigaction(SIGQUIT, &saved_quit_, nullptr);
    return;
  }
  std::fflush(stdout);
  ::dup2(ends[1], STDOUT_FILENO);
  ::close(ends[1]);
  // A reader who quits early closes the pipe: the write fails (EPIPE), and
  // the run ends quietly rather than by a signal.
  std::signal(SIGPIPE, SIG_IGN);
}

bool pager::finish() {
  if (child_ <= 0) return true;
  std::fflush(stdout);  // what the reader may still want; dropped when they quit
  ::close(STDOUT_FILENO);
  int status = 0;
  while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
  }
  child_ = -1;
  ::sigaction(SIGINT, &saved_interrupt_, nullptr);
  ::sigaction(SIGQUIT, &saved_quit_, nullptr);
  if (WIFEXITED(status)) return WEXITSTATUS(status) == 0;
  int signal = WTERMSIG(status);
  return signal == SIGINT || signal == SIGQUIT || signal == SIGPIPE;
}
