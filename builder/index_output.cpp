#include "index_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <vector>

#include "close_output.h"
#include "diagnostics.h"
#include "file_descriptor.h"
#include "file_path.h"
#include "index_format.h"

namespace {

// The file that opening path for writing would reach: symbolic links
// followed, relative ones from the folder of the link. A loop, or anything
// unreadable, stops the walk; opening the output then tells what is wrong.
std::string follow_links(const char* path) {
  std::string file = path;
  for (int hops = 0; hops < 40; ++hops) {  // as many as Linux follows (MAXSYMLINKS)
    struct stat status;
    if (::lstat(file.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) break;
    std::string link(static_cast<std::size_t>(status.st_size) + 1, '\0');
    ssize_t length = ::readlink(file.c_str(), link.data(), link.size());
    if (length < 0 || static_cast<std::size_t>(length) >= link.size()) break;
    link.resize(static_cast<std::size_t>(length));
    file = beside(file, link);
  }
  return file;
}

// What an existing output holds, as far as replacing it goes: an empty file
// or an index may be replaced; anything else may be text that somebody
// wrote, and so may a file whose first bytes cannot be read.
enum class output_contents { replaceable, no_index, unreadable };

output_contents contents_of(const std::string& target, const struct stat& status) {
  file_descriptor file(::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!file.is_open())
    return status.st_size == 0 ? output_contents::replaceable : output_contents::unreadable;
  std::array<char, sizeof index_magic> start{};
  ssize_t got = ::read(file.get(), start.data(), start.size());
  if (got < 0) return output_contents::unreadable;
  return got == 0 || std::equal(start.begin(), start.end(), index_magic)
             ? output_contents::replaceable
             : output_contents::no_index;
}

mode_t new_file_mode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

bool in_group(gid_t group) {
  if (group == ::getegid()) return true;
  int count = ::getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  count = ::getgroups(count, groups.data());
  return count > 0 &&
         std::find(groups.begin(), groups.begin() + count, group) != groups.begin() + count;
}

// Gives the replacement the owner and group of the file it replaces, as far
// as the runner may: root gives both; anybody else only the group, and only
// a group of his own.
void keep_owner(int fd, const struct stat& replaced) {
  if (::geteuid() == 0) {
    if (::fchown(fd, replaced.st_uid, replaced.st_gid) == 0) return;
  } else if (in_group(replaced.st_gid)) {
    if (::fchown(fd, static_cast<uid_t>(-1), replaced.st_gid) == 0) return;
  }
  // Refused all the same (root mapped to nobody on a network file system),
  // or not the runner's to give: the replacement stays the runner's, as a
  // new file would be, and is still the index that was asked for.
}

// An index written in place has been cut to nothing when it was opened: a
// failure after that leaves it damaged, and the message says so.
const char* written_in_place = nullptr;
fatal_handler handler_before_in_place = nullptr;

[[noreturn]] void report_damage(const char* message) {
  set_fatal_handler(handler_before_in_place);
  fatal("%s was written in place and is damaged: %s", written_in_place, message);
}

}  // namespace

index_output::index_output(const char* path) : path_(path) {
  if (path == nullptr) {
    // Its bytes would reach the screen, control sequences from the help text among them.
    if (::isatty(STDOUT_FILENO)) fatal("index not written to a terminal; use -o file");
    stream_ = stdout;
    return;
  }
  // What path reaches is the system's to say: a link such as /dev/stdout
  // may name a pipe, which no path that follow_links could build reaches.
  struct stat status;
  if (::stat(path, &status) != 0) {
    if (errno != ENOENT || !open_replacement(follow_links(path), nullptr)) open_directly();
    return;
  }
  if (!S_ISREG(status.st_mode)) {
    open_directly();
    return;
  }
  std::string target = follow_links(path);
  switch (contents_of(target, status)) {
    case output_contents::no_index: fatal("%s is no help index file, not overwritten", path);
    case output_contents::unreadable: fatal("%s cannot be read, not overwritten", path);
    case output_contents::replaceable: break;
  }
  // What may not be written in place is not replaced either.
  if (::access(target.c_str(), W_OK) != 0) fatal_file(path);
  if (!open_replacement(target, &status)) open_in_place();
}

index_output::~index_output() {
  if (replacing_) std::fclose(stream_);  // not committed: replacement_ removes the file
}

void index_output::open_directly() {
  if ((stream_ = std::fopen(path_, "wb")) == nullptr) fatal_file(path_);
}

void index_output::open_in_place() {
  open_directly();
  written_in_place = path_;
  handler_before_in_place = set_fatal_handler(report_damage);
}

// False when the folder refuses a new file for want of permission, where
// the caller may write in place; any other failure to make one (a full
// disk, no inode left, a name too long) is fatal.
bool index_output::open_replacement(const std::string& target, const struct stat* existing) {
  int fd = replacement_.create(target);
  if (fd < 0) {
    if (errno == EACCES || errno == EPERM) return false;
    fatal_file(path_);
  }
  if (existing != nullptr) keep_owner(fd, *existing);
  // The permission bits only: a set-user-ID bit has no business on an index.
  mode_t mode = existing != nullptr ? existing->st_mode & 0777 : new_file_mode();
  if (::fchmod(fd, mode) != 0 || (stream_ = ::fdopen(fd, "wb")) == nullptr) {
    ::close(fd);
    fatal_file(path_);
  }
  replacing_ = true;
  return true;
}

void index_output::commit() {
  if (!replacing_) {
    close_output(stream_);
    if (written_in_place != nullptr) set_fatal_handler(handler_before_in_place);
    return;
  }
  if (std::fflush(stream_) != 0 || std::ferror(stream_) || ::fsync(fileno(stream_)) != 0)
    fatal_errno();
  replacing_ = false;
  if (std::fclose(stream_) != 0) fatal_errno();
  if (!replacement_.put_in_place()) fatal_file(path_);
}
