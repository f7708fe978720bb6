#include "replacement_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <string_view>

#include "file_path.h"

namespace {

// The replacement being written, for the exit and the signal handler to
// remove: set only while the file exists under that name.
const char* volatile pending_removal = nullptr;

void remove_pending() {
  if (const char* path = pending_removal) ::unlink(path);
}

extern "C" void remove_pending_and_die(int signal) {
  remove_pending();
  std::signal(signal, SIG_DFL);
  std::raise(signal);  // delivered, by the default action, once this returns
}

// The signals whose default action ends the process, other than SIGKILL,
// which cannot be caught. Those that stop, continue or do nothing by
// default (SIGTSTP, SIGCONT, SIGCHLD, SIGWINCH, SIGURG, ...) are left be.
constexpr std::array ending_signals = {
    SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS, SIGFPE,  SIGUSR1,   SIGSEGV,
    SIGUSR2, SIGPIPE, SIGALRM,   SIGTERM, SIGXCPU, SIGXFSZ, SIGSYS, SIGPROF, SIGVTALRM,
#ifdef __linux__
    SIGPOLL, SIGPWR,  SIGSTKFLT,
#endif
};

void remove_on(int signal) {
  struct sigaction action {};
  ::sigaction(signal, nullptr, &action);
  // Ignored by the caller (as nohup ignores SIGHUP): stays ignored. Caught
  // already (a sanitizer's report of a fault): stays caught.
  if (action.sa_handler != SIG_DFL) return;
  action.sa_handler = remove_pending_and_die;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  ::sigaction(signal, &action, nullptr);
}

void remove_on_exit_and_signals() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  std::atexit(remove_pending);
  for (int signal : ending_signals) remove_on(signal);
#ifdef SIGRTMIN
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) remove_on(signal);
#endif
}

constexpr std::string_view mark = ".glossbind.";
constexpr std::size_t random_length = 6;  // the XXXXXX that mkostemp replaces

// ".lib.idx.glossbind.": the start of every replacement of lib.idx. A long
// name is cut so that the whole fits the folder's longest name.
std::string replacement_prefix(const std::string& folder, const std::string& target) {
  long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  if (longest <= 0) longest = NAME_MAX;
  std::size_t room = static_cast<std::size_t>(longest) - 1 - mark.size() - random_length;
  std::string_view name = name_in_folder(target);
  return "." + std::string(name.substr(0, room)) + std::string(mark);
}

bool is_replacement_name(std::string_view name, std::string_view prefix) {
  if (name.size() != prefix.size() + random_length || !name.starts_with(prefix)) return false;
  for (char c : name.substr(prefix.size())) {
    bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!letter) return false;
  }
  return true;
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes the replacements of a target that nobody holds locked: a run
// that writes one holds its lock from the moment it is made. The lock is
// taken before the name is removed, and the name must still be the locked
// file, so that a run making its replacement at this very moment either
// keeps it or finds it gone and makes another.
void remove_abandoned(const std::string& folder, const std::string& prefix) {
  DIR* listing = ::opendir(folder.c_str());
  if (listing == nullptr) return;
  int dir = ::dirfd(listing);
  while (const dirent* entry = ::readdir(listing)) {
    const char* name = entry->d_name;
    struct stat named, opened;
    if (!is_replacement_name(name, prefix) ||
        ::fstatat(dir, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode))
      continue;
    // Either mode serves for the lock; a replacement has its target's mode,
    // which may deny reading.
    file_descriptor file(::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.is_open())
      file.reset(::openat(dir, name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.is_open() && ::flock(file.get(), LOCK_EX | LOCK_NB) == 0 &&
        ::fstat(file.get(), &opened) == 0 &&
        ::fstatat(dir, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && same_file(opened, named))
      ::unlinkat(dir, name, 0);
  }
  ::closedir(listing);
}

// Locks a file just made; false when another run's removal of leftovers
// got to it first and has it, or has removed it already.
bool lock_new(int fd) {
  // A file system without locks has no leftovers removed either.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return false;
  struct stat status;
  return ::fstat(fd, &status) == 0 && status.st_nlink > 0;
}

}  // namespace

replacement_file::~replacement_file() {
  if (name_.empty()) return;
  ::unlink(name_.c_str());  // while lock_ still holds it
  pending_removal = nullptr;
}

int replacement_file::create(const std::string& target) {
  remove_on_exit_and_signals();
  target_ = target;
  std::string folder = folder_of(target);
  std::string prefix = replacement_prefix(folder, target);
  remove_abandoned(folder, prefix);

  sigset_t all, before;
  sigfillset(&all);
  ::pthread_sigmask(SIG_BLOCK, &all, &before);  // no signal between making the file and noting it
  int fd = -1;
  // A name taken by a run that still holds it is passed over; 100 tries is
  // more than any number of runs at once, and a bound should one never end.
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    std::string name = folder + "/" + prefix + std::string(random_length, 'X');
    if ((fd = ::mkostemp(name.data(), O_CLOEXEC)) < 0) break;
    if (!lock_new(fd)) {
      ::close(fd);  // the run that holds it removes it
      fd = -1;
      errno = EWOULDBLOCK;
      continue;
    }
    lock_.reset(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!lock_.is_open()) {
      int error = errno;
      ::unlink(name.c_str());
      ::close(fd);
      fd = -1;
      errno = error;
      break;
    }
    name_ = name;
    pending_removal = name_.c_str();
  }
  int error = errno;
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  errno = error;
  return fd;
}

bool replacement_file::put_in_place() {
  if (::rename(name_.c_str(), target_.c_str()) != 0) return false;
  // Cleared only now: a signal in between removes a name that is gone.
  pending_removal = nullptr;
  name_.clear();
  lock_.reset();
  // The rename itself lasts once the folder is on disk too. A failure here
  // is not reported: the new index is in place and read by everyone, some
  // file systems cannot flush a folder at all, and only a crash of the
  // machine in the next moments could bring the old index back.
  file_descriptor folder(::open(folder_of(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.is_open()) ::fsync(folder.get());
  return true;
}
