#include "index_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "close_output.h"
#include "diagnostics.h"
#include "index_format.h"

namespace {

// The replacement being written, for the exit and the signal handler to
// remove: set only while the file exists under that name.
const char* volatile pending_removal = nullptr;

void remove_pending() {
  if (const char* path = pending_removal) ::unlink(path);
}

constexpr std::array ending_signals = {SIGHUP, SIGINT, SIGTERM, SIGXFSZ};

extern "C" void remove_pending_and_die(int signal) {
  remove_pending();
  std::signal(signal, SIG_DFL);
  std::raise(signal);  // delivered, by the default action, once this returns
}

// Signals that would end the run remove the replacement first; one that
// the caller ignores (as nohup ignores SIGHUP) stays ignored.
void remove_on_signals() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  std::atexit(remove_pending);
  for (int signal : ending_signals) {
    struct sigaction action {};
    ::sigaction(signal, nullptr, &action);
    if (action.sa_handler == SIG_IGN) continue;
    action.sa_handler = remove_pending_and_die;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    ::sigaction(signal, &action, nullptr);
  }
}

// The file that opening path for writing would reach: symbolic links
// followed, relative ones from the folder of the link. A loop, or anything
// unreadable, stops the walk; opening the output then tells what is wrong.
std::string follow_links(const char* path) {
  std::string file = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat status;
    if (::lstat(file.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) break;
    std::string link(static_cast<std::size_t>(status.st_size) + 1, '\0');
    ssize_t length = ::readlink(file.c_str(), link.data(), link.size());
    if (length < 0 || static_cast<std::size_t>(length) >= link.size()) break;
    link.resize(static_cast<std::size_t>(length));
    std::size_t slash = file.rfind('/');
    file = link.starts_with('/') || slash == std::string::npos ? link
                                                               : file.substr(0, slash + 1) + link;
  }
  return file;
}

std::string folder_of(const std::string& file) {
  std::size_t slash = file.rfind('/');
  return slash == std::string::npos ? "." : file.substr(0, slash == 0 ? 1 : slash);
}

// An empty file or an index may be replaced; anything else may be text that
// somebody wrote. A file that cannot be read cannot be told, and is taken
// as the user's to replace.
bool may_replace(const std::string& target) {
  int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return true;
  std::array<char, sizeof index_magic> start{};
  ssize_t got = ::read(fd, start.data(), start.size());
  ::close(fd);
  return got <= 0 || std::equal(start.begin(), start.end(), index_magic);
}

mode_t new_file_mode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

index_output::index_output(const char* path) : path_(path) {
  if (path == nullptr) {
    // Its bytes would reach the screen, control sequences from the help text among them.
    if (::isatty(STDOUT_FILENO)) fatal("index not written to a terminal; use -o file");
    stream_ = stdout;
    return;
  }
  std::string target = follow_links(path);
  struct stat status;
  if (::stat(target.c_str(), &status) != 0) {
    if (errno != ENOENT || !open_replacement(target, nullptr)) open_directly();
    return;
  }
  if (!S_ISREG(status.st_mode)) {
    open_directly();
    return;
  }
  if (!may_replace(target)) fatal("%s is no help index file, not overwritten", path);
  // What may not be written in place is not replaced either.
  if (::access(target.c_str(), W_OK) != 0) fatal_file(path);
  if (!open_replacement(target, &status)) open_directly();
}

index_output::~index_output() {
  if (temporary_.empty()) return;  // committed, or never replacing
  std::fclose(stream_);
  pending_removal = nullptr;
  ::unlink(temporary_.c_str());
}

void index_output::open_directly() {
  if ((stream_ = std::fopen(path_, "wb")) == nullptr) fatal_file(path_);
}

// False when the folder takes no new file; the caller writes in place then.
bool index_output::open_replacement(const std::string& target, const struct stat* existing) {
  remove_on_signals();
  std::string name = folder_of(target) + "/.glossbind.XXXXXX";
  sigset_t all, before;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, &before);  // no signal between creating and noting it
  int fd = ::mkstemp(name.data());
  if (fd >= 0) {
    temporary_ = name;
    pending_removal = temporary_.c_str();
  }
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  if (fd < 0) return false;

  target_ = target;
  // The owner and group of the file replaced, where the process may give
  // them; else the group alone; else the replacement stays the runner's.
  [[maybe_unused]] bool owned = existing == nullptr ||
                                ::fchown(fd, existing->st_uid, existing->st_gid) == 0 ||
                                ::fchown(fd, static_cast<uid_t>(-1), existing->st_gid) == 0;
  mode_t mode = existing != nullptr ? existing->st_mode & 07777 : new_file_mode();
  if (::fchmod(fd, mode) != 0 || (stream_ = ::fdopen(fd, "wb")) == nullptr) {
    ::close(fd);
    fatal_file(path_);
  }
  return true;
}

void index_output::commit() {
  if (temporary_.empty()) return close_output(stream_);
  if (std::fflush(stream_) != 0 || std::ferror(stream_) || ::fsync(fileno(stream_)) != 0)
    fatal_errno();
  if (std::fclose(stream_) != 0) fatal_errno();
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) fatal_file(path_);
  pending_removal = nullptr;
  temporary_.clear();
  // The rename itself lasts once the folder is on disk too.
  int folder = ::open(folder_of(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
}
