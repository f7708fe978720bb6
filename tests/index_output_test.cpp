// How glossbind puts its index in place: whole or not at all, through links,
// with the mode of the file it replaces, and never over anything else.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "run_program.h"

namespace {

namespace fs = std::filesystem;

// Help text with topics t0 ... t(count-1), for an index of count records.
std::string many_topics(int count, const std::string& text = "Text.\n") {
  std::string help;
  for (int i = 0; i < count; ++i) help += ": t" + std::to_string(i) + "\n" + text;
  return help;
}

run_result bind(const scratch_dir& dir, const std::vector<std::string>& args) {
  return run_program(GLOSSBIND_PATH, args, dir.path());
}

run_result shell(const scratch_dir& dir, const std::string& script) {
  return run_program("/bin/sh", {"-c", script}, dir.path());
}

// The names in a folder other than those expected: a replacement left behind.
std::vector<std::string> strays(const fs::path& folder, const std::vector<std::string>& expected) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::string name = entry.path().filename();
    if (std::find(expected.begin(), expected.end(), name) == expected.end()) found.push_back(name);
  }
  return found;
}

fs::perms mode_of(const fs::path& file) { return fs::status(file).permissions(); }

class IndexOutput : public testing::Test {
 protected:
  void SetUp() override {
    dir_.write("a", ": x\nX.\n");
    dir_.write("b", ": y\nY.\n");
    ASSERT_EQ(bind(dir_, {"-o", "new", "b"}).status, 0);
    new_index_ = dir_.read("new");
    fs::remove(dir_.path() / "new");
    ASSERT_EQ(bind(dir_, {"-o", "lib", "a"}).status, 0);
    old_index_ = dir_.read("lib");
  }
  scratch_dir dir_;
  std::string old_index_, new_index_;
};

TEST_F(IndexOutput, ALinkStaysALinkAndItsFileIsReplaced) {
  fs::create_directory(dir_.path() / "real");
  fs::rename(dir_.path() / "lib", dir_.path() / "real/lib");
  fs::create_symlink("real/lib", dir_.path() / "link");
  fs::create_symlink("link", dir_.path() / "chain");
  ASSERT_EQ(bind(dir_, {"-o", "chain", "b"}).status, 0);
  EXPECT_TRUE(fs::is_symlink(dir_.path() / "link"));
  EXPECT_TRUE(fs::is_symlink(dir_.path() / "chain"));
  EXPECT_EQ(dir_.read("real/lib"), new_index_);
  EXPECT_EQ(strays(dir_.path() / "real", {"lib"}), std::vector<std::string>{});
}

TEST_F(IndexOutput, ALinkToNothingYetCreatesItsFile) {
  fs::create_symlink("made", dir_.path() / "link");
  ASSERT_EQ(bind(dir_, {"-o", "link", "b"}).status, 0);
  EXPECT_TRUE(fs::is_symlink(dir_.path() / "link"));
  EXPECT_EQ(dir_.read("made"), new_index_);
}

// The replacement's name is made from the output's, cut where it would be
// too long for the folder: the longest name is replaced like any other.
TEST_F(IndexOutput, ReplacesAnOutputOfTheLongestName) {
  const std::string longest(255, 'i');
  for (int round = 0; round < 2; ++round) {
    run_result result = bind(dir_, {"-o", longest, round == 0 ? "a" : "b"});
    EXPECT_EQ(result.err, "") << round;
    EXPECT_EQ(result.status, 0) << round;
  }
  EXPECT_TRUE(dir_.read(longest) == new_index_);
  EXPECT_EQ(strays(dir_.path(), {"a", "b", "lib", longest}), std::vector<std::string>{});
}

TEST_F(IndexOutput, KeepsTheModeOfTheFileItReplaces) {
  fs::permissions(dir_.path() / "lib",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_EQ(shell(dir_, "umask 077; exec '" GLOSSBIND_PATH "' -o lib b").status, 0);
  EXPECT_EQ(mode_of(dir_.path() / "lib"),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(dir_.read("lib"), new_index_);
}

TEST_F(IndexOutput, GivesANewFileTheModeThatTheUmaskAllows) {
  const std::pair<const char*, fs::perms> cases[] = {
      {"022", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read},
      {"077", fs::perms::owner_read | fs::perms::owner_write},
  };
  for (const auto& [umask, mode] : cases) {
    fs::remove(dir_.path() / "fresh");
    std::string script = std::string("umask ") + umask + "; exec '" GLOSSBIND_PATH "' -o fresh b";
    ASSERT_EQ(shell(dir_, script).status, 0) << umask;
    EXPECT_EQ(mode_of(dir_.path() / "fresh"), mode) << umask;
  }
}

// Runs glossbind with args as a user who lacks root's right to read and
// write every file: the tests' own user, or nobody when they run as root.
// Empty when root has no setpriv to become nobody with.
std::optional<run_result> bind_unprivileged(const scratch_dir& dir, std::vector<std::string> args) {
  std::string program = GLOSSBIND_PATH;
  if (::geteuid() == 0) {
    if (::access("/usr/bin/setpriv", X_OK) != 0) return std::nullopt;
    args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", program});
    program = "/usr/bin/setpriv";
  }
  return run_program(program, args, dir.path());
}

// The user whom bind_unprivileged runs glossbind as owns file.
void give_to_unprivileged(const fs::path& file) {
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0) << file;
  }
}

ino_t inode_of(const fs::path& file) {
  struct stat status {};
  ::stat(file.c_str(), &status);
  return status.st_ino;
}

// A folder that takes no new file: an index that may be written is written
// in place, the same file cut and filled; one that may not be is left.
TEST_F(IndexOutput, WritesInPlaceOnlyWhereTheFolderRefusesANewFileAndTheIndexMayBeWritten) {
  struct refusing_case {
    const char* what;
    fs::perms index_mode;
    int status;
    std::string err;
  };
  const refusing_case cases[] = {
      {"a writable index", fs::perms::all, 0, ""},
      {"a read-only index", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
       1, "glossbind: File lib: Permission denied.\n"},
  };
  const fs::perms open_folder = fs::perms::owner_all | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read |
                                fs::perms::others_exec;
  for (const auto& [what, index_mode, status, err] : cases) {
    dir_.write("lib", old_index_);
    fs::permissions(dir_.path() / "lib", index_mode);
    ino_t inode = inode_of(dir_.path() / "lib");
    fs::permissions(dir_.path(), open_folder & ~fs::perms::owner_write);
    std::optional<run_result> result = bind_unprivileged(dir_, {"-o", "lib", "b"});
    fs::permissions(dir_.path(), open_folder);
    if (!result) GTEST_SKIP() << "needs setpriv to drop root";
    EXPECT_EQ(result->err, err) << what;
    EXPECT_EQ(result->status, status) << what;
    EXPECT_TRUE(dir_.read("lib") == (status == 0 ? new_index_ : old_index_)) << what;
    EXPECT_EQ(inode_of(dir_.path() / "lib"), inode) << what;
  }
}

// glossbind with its temporary file failing to be made, as the errno says.
run_result bind_without_temporary(const scratch_dir& dir, int error, const std::string& script) {
  return run_program("/bin/sh", {"-c", script}, dir.path(),
                     {.env = {{"LD_PRELOAD", FAIL_TEMPORARY_FILE_PATH},
                              {"FAIL_TEMPORARY_FILE_ERRNO", std::to_string(error)}}});
}

// Only a folder that refuses a new file for want of permission leads to
// writing in place; a full disk, an exhausted quota or any other failure
// ends the run and leaves the old index, or makes no file where none was.
TEST_F(IndexOutput, EveryOtherFailureToMakeTheNewFileLeavesTheOldIndex) {
  const std::pair<int, bool> cases[] = {
      {EACCES, true},  {EPERM, true},   {ENOSPC, false}, {EDQUOT, false}, {ENAMETOOLONG, false},
      {EMFILE, false}, {ENFILE, false}, {EROFS, false},  {EIO, false},
  };
  for (const auto& [error, in_place] : cases) {
    for (const char* output : {"lib", "fresh"}) {
      dir_.write("lib", old_index_);
      fs::remove(dir_.path() / "fresh");
      ino_t inode = inode_of(dir_.path() / "lib");
      run_result result = bind_without_temporary(
          dir_, error, std::string("exec '" GLOSSBIND_PATH "' -o ") + output + " b");
      std::string why = std::string(std::strerror(error)) + ", " + output;
      if (in_place) {
        EXPECT_EQ(result.err, "") << why;
        EXPECT_EQ(result.status, 0) << why;
        EXPECT_TRUE(dir_.read(output) == new_index_) << why;
      } else {
        EXPECT_EQ(result.err,
                  std::string("glossbind: File ") + output + ": " + std::strerror(error) + ".\n")
            << why;
        EXPECT_EQ(result.status, 1) << why;
        EXPECT_FALSE(fs::exists(dir_.path() / "fresh")) << why;
      }
      bool replaced = in_place && output == std::string("lib");
      EXPECT_TRUE(dir_.read("lib") == (replaced ? new_index_ : old_index_)) << why;
      EXPECT_EQ(inode_of(dir_.path() / "lib"), inode) << why;
      EXPECT_EQ(strays(dir_.path(), {"a", "b", "lib", "fresh"}), std::vector<std::string>{}) << why;
    }
  }
}

// A write in place that fails part-way has cut the old index: the message
// says that the index is damaged, not merely that a write failed.
TEST_F(IndexOutput, AFailedWriteInPlaceSaysThatTheIndexIsDamaged) {
  dir_.write("big", many_topics(1000));
  run_result result = bind_without_temporary(
      dir_, EACCES, "trap '' XFSZ; ulimit -f 8; exec '" GLOSSBIND_PATH "' -o lib big");
  EXPECT_EQ(result.err, "glossbind: lib was written in place and is damaged: File too large.\n");
  EXPECT_EQ(result.status, 1);
}

// A small file system of its own under a folder, unmounted at the end.
class small_file_system {
 public:
  small_file_system(const fs::path& folder, const char* options) : folder_(folder) {
    fs::create_directory(folder);
    mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options) == 0;
  }
  ~small_file_system() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

  // Takes what is left of it: inodes by empty files, else blocks by data.
  void fill(bool inodes) const {
    for (int i = 0;; ++i) {
      int fd = ::open((folder_ / ("fill" + std::to_string(i))).c_str(), O_WRONLY | O_CREAT, 0600);
      if (fd < 0) return;
      static const std::string block(4096, 'x');
      while (!inodes && ::write(fd, block.data(), block.size()) > 0) {
      }
      ::close(fd);
      if (!inodes) return;
    }
  }

 private:
  fs::path folder_;
  bool mounted_ = false;
};

// A file system out of inodes cannot make the new file, one out of blocks
// cannot take its bytes: either way the run fails and the old index stays.
TEST_F(IndexOutput, AFullFileSystemLeavesTheOldIndex) {
  struct full_case {
    const char* what;
    const char* options;
    bool inodes;
    std::string err;
  };
  const full_case cases[] = {
      {"out of inodes", "size=1m,nr_inodes=4", true,
       "glossbind: File small/lib: No space left on device.\n"},
      {"out of blocks", "size=256k", false, "glossbind: No space left on device.\n"},
  };
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  dir_.write("big", many_topics(20000));
  for (const auto& [what, options, inodes, err] : cases) {
    small_file_system small(dir_.path() / "small", options);
    if (!small.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    dir_.write("small/lib", old_index_);
    small.fill(inodes);
    std::vector<std::string> filled = strays(dir_.path() / "small", {});
    run_result result = bind(dir_, {"-o", "small/lib", "big"});
    EXPECT_EQ(result.err, err) << what;
    EXPECT_EQ(result.status, 1) << what;
    EXPECT_TRUE(dir_.read("small/lib") == old_index_) << what;
    EXPECT_EQ(strays(dir_.path() / "small", filled), std::vector<std::string>{}) << what;
  }
}

// A non-empty file that cannot be read may be anybody's text: it is left as
// it is; an empty one holds nothing to lose. Root reads everything, so root
// runs it as nobody.
TEST_F(IndexOutput, NeverOverwritesAFileItCannotRead) {
  struct unreadable_case {
    const char* file;
    std::string bytes;
    std::string err;
    int status;
  };
  const unreadable_case cases[] = {
      {"notes.txt", "Somebody's notes.\n",
       "glossbind: notes.txt cannot be read, not overwritten.\n", 1},
      {"empty", "", "", 0},
  };
  const fs::perms open_folder =
      fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_all;
  fs::permissions(dir_.path(), open_folder);
  for (const auto& [file, bytes, err, status] : cases) {
    fs::path written = dir_.write(file, bytes);
    give_to_unprivileged(written);
    fs::permissions(written, fs::perms::owner_write);
    std::optional<run_result> result = bind_unprivileged(dir_, {"-o", file, "b"});
    if (!result) GTEST_SKIP() << "needs setpriv to drop root";
    EXPECT_EQ(result->err, err) << file;
    EXPECT_EQ(result->status, status) << file;
    EXPECT_EQ(mode_of(written), fs::perms::owner_write) << file;
    fs::permissions(written, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(dir_.read(file) == (status == 0 ? new_index_ : bytes)) << file;
  }
}

// The file size limit makes a write fail part-way: with SIGXFSZ ignored as
// a failed write, with its default action as a signal that ends the run.
TEST_F(IndexOutput, AWriteBeyondTheFileSizeLimitLeavesTheOldIndex) {
  dir_.write("big", many_topics(1000));
  const std::pair<const char*, int> cases[] = {
      {"trap '' XFSZ; ulimit -f 8; exec '" GLOSSBIND_PATH "' -o lib big", 1},
      {"ulimit -f 8; exec '" GLOSSBIND_PATH "' -o lib big", -1},
  };
  for (const auto& [script, status] : cases) {
    run_result result = shell(dir_, script);
    EXPECT_EQ(result.status, status) << script;
    if (status == 1) {
      EXPECT_EQ(result.err, "glossbind: File too large.\n");
    }
    EXPECT_EQ(dir_.read("lib"), old_index_) << script;
    EXPECT_EQ(strays(dir_.path(), {"a", "b", "big", "lib"}), std::vector<std::string>{}) << script;
  }
}

// Starts glossbind and signals it after delay; returns how it ended.
int signal_during_build(const scratch_dir& dir, int signal, std::chrono::microseconds delay) {
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
    ::execl(GLOSSBIND_PATH, GLOSSBIND_PATH, "-o", "lib", "big", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::this_thread::sleep_for(delay);
  ::kill(pid, signal);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

TEST_F(IndexOutput, ASignalLeavesTheOldIndexOrTheNewOneWhole) {
  dir_.write("big", many_topics(300000));
  ASSERT_EQ(bind(dir_, {"-o", "big-index", "big"}).status, 0);
  const std::string big_index = dir_.read("big-index");
  const std::vector<std::string> files{"a", "b", "big", "big-index", "lib"};
  for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
    for (int delay_ms : {1, 20, 60, 120, 250}) {
      dir_.write("lib", old_index_);
      signal_during_build(dir_, signal, std::chrono::milliseconds(delay_ms));
      std::string index = dir_.read("lib");
      EXPECT_TRUE(index == old_index_ || index == big_index) << signal << " after " << delay_ms;
      if (signal != SIGKILL) {
        EXPECT_EQ(strays(dir_.path(), files), std::vector<std::string>{}) << signal;
      }
      for (const std::string& stray : strays(dir_.path(), files)) fs::remove(dir_.path() / stray);
    }
  }
}

// The names in folder that start as the replacements of lib do, sorted.
std::vector<std::string> replacements_of_lib(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::string name = entry.path().filename();
    if (name.starts_with(".lib.glossbind.")) found.push_back(name);
  }
  std::sort(found.begin(), found.end());
  return found;
}

// glossbind -o lib big, started in the background and stopped (SIGSTOP)
// while it writes its replacement, for a test to do something to it then.
class stopped_build {
 public:
  // ignored: a signal that the caller of glossbind ignores, or 0.
  stopped_build(const scratch_dir& dir, int ignored = 0) {
    // On a busy machine this process may not run while a run writes its
    // replacement, or stop it only once it has been renamed: that run has
    // put its index in place, so lib is given back what it held and another
    // run is started. The run that is caught starts from the same lib as
    // the first did.
    const std::vector<std::string> before = replacements_of_lib(dir.path());
    const std::string output = dir.read("lib");
    for (int attempt = 0; attempt < 20 && !stopped_; ++attempt) {
      if (attempt > 0) dir.write("lib", output);
      start(dir, ignored);
      stopped_ = stop_while_writing(dir.path(), before);
      if (!stopped_) finish();
    }
  }
  ~stopped_build() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      finish();
    }
  }
  // Whether the run was caught writing: its replacement exists.
  bool stopped() const { return stopped_; }
  void signal(int signal) const { ::kill(pid_, signal); }

  // Lets the run go on and returns how it ended, as waitpid tells.
  int resume() {
    ::kill(pid_, SIGCONT);
    return finish();
  }

 private:
  void start(const scratch_dir& dir, int ignored) {
    pid_ = ::fork();
    if (pid_ != 0) return;
    // The signals as a shell gives them; and no core file left in the folder.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int signal = 1; signal < SIGRTMIN; ++signal) ::signal(signal, SIG_DFL);
    if (ignored != 0) ::signal(ignored, SIG_IGN);
    struct rlimit no_core {};
    ::setrlimit(RLIMIT_CORE, &no_core);
    if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
    ::execl(GLOSSBIND_PATH, GLOSSBIND_PATH, "-o", "lib", "big", static_cast<char*>(nullptr));
    ::_exit(127);
  }

  // The run has made its replacement, locked it and written to it: a
  // replacement that is still empty may not be locked yet.
  static bool writing(const fs::path& folder, const std::vector<std::string>& before) {
    for (const std::string& name : replacements_of_lib(folder)) {
      std::error_code gone;
      bool made_now = std::find(before.begin(), before.end(), name) == before.end();
      if (made_now && fs::file_size(folder / name, gone) > 0 && !gone) return true;
    }
    return false;
  }

  bool stop_while_writing(const fs::path& folder, const std::vector<std::string>& before) const {
    while (!writing(folder, before)) {
      if (::waitpid(pid_, nullptr, WNOHANG) != 0) return false;  // not waited for again
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    ::kill(pid_, SIGSTOP);
    int status = 0;
    ::waitpid(pid_, &status, WUNTRACED);
    if (!WIFSTOPPED(status)) return false;  // ended: not waited for again
    if (writing(folder, before)) return true;
    ::kill(pid_, SIGCONT);  // stopped past its rename: finish() waits for its end
    return false;
  }

  int finish() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

  pid_t pid_ = -1;
  bool stopped_ = false;
};

// Every signal whose default ends the run, sent while the replacement is
// written: it is removed, and the run ends by that signal. SIGSEGV, SIGBUS
// and SIGFPE are left out: a sanitizer build keeps them for its reports.
TEST_F(IndexOutput, EverySignalThatEndsTheRunRemovesTheReplacementFirst) {
  dir_.write("big", many_topics(300000));
  const int signals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP,  SIGABRT,
                         SIGUSR1, SIGUSR2, SIGPIPE,   SIGALRM, SIGTERM,  SIGXCPU,
                         SIGXFSZ, SIGSYS,  SIGVTALRM, SIGPROF, SIGRTMIN, SIGRTMAX};
  for (int signal : signals) {
    stopped_build build(dir_);
    ASSERT_TRUE(build.stopped()) << strsignal(signal);
    build.signal(signal);
    int status = build.resume();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
        << strsignal(signal) << ": wait status " << status;
    EXPECT_TRUE(dir_.read("lib") == old_index_) << strsignal(signal);
    EXPECT_EQ(strays(dir_.path(), {"a", "b", "big", "lib"}), std::vector<std::string>{})
        << strsignal(signal);
  }
}

// A signal that the caller ignores (nohup ignores SIGHUP) stays ignored:
// the run goes on and puts its index in place.
TEST_F(IndexOutput, ASignalTheCallerIgnoresStaysIgnored) {
  dir_.write("big", many_topics(300000));
  ASSERT_EQ(bind(dir_, {"-o", "big-index", "big"}).status, 0);
  const std::string big_index = dir_.read("big-index");
  for (int signal : {SIGHUP, SIGPIPE, SIGUSR1, SIGALRM}) {
    dir_.write("lib", old_index_);
    stopped_build build(dir_, signal);
    ASSERT_TRUE(build.stopped()) << strsignal(signal);
    build.signal(signal);
    int status = build.resume();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << strsignal(signal) << ": wait status " << status;
    EXPECT_TRUE(dir_.read("lib") == big_index) << strsignal(signal);
  }
}

// A run killed beyond catching leaves its replacement; the next build of
// the same output removes it, and nothing else: not the files of another
// output, nor names that only look alike.
TEST_F(IndexOutput, TheNextBuildRemovesTheReplacementOfAKilledOne) {
  dir_.write("big", many_topics(300000));
  const std::vector<std::string> others{".other.glossbind.Ab12Cd", ".lib.glossbind.Ab12C",
                                        ".lib.glossbind.Ab12Cde", "lib.glossbind.Ab12Cd",
                                        ".lib.glossbind.Ab-2Cd"};
  for (const std::string& other : others) dir_.write(other, "Not a leftover of lib.\n");
  {
    stopped_build build(dir_);
    ASSERT_TRUE(build.stopped());
    build.signal(SIGKILL);
    build.resume();
  }
  std::vector<std::string> expected{"a", "b", "big", "lib"};
  expected.insert(expected.end(), others.begin(), others.end());
  ASSERT_EQ(strays(dir_.path(), expected).size(), 1u);  // the killed run's replacement
  ASSERT_EQ(bind(dir_, {"-o", "lib", "b"}).status, 0);
  EXPECT_EQ(strays(dir_.path(), expected), std::vector<std::string>{});
  for (const std::string& other : others) EXPECT_TRUE(fs::exists(dir_.path() / other)) << other;
  EXPECT_TRUE(dir_.read("lib") == new_index_);
}

// Two builds of one output at once: the second never takes the first
// one's replacement for a leftover, and each puts its own index in place.
TEST_F(IndexOutput, ABuildLeavesTheReplacementOfOneStillRunning) {
  dir_.write("big", many_topics(300000));
  ASSERT_EQ(bind(dir_, {"-o", "big-index", "big"}).status, 0);
  const std::string big_index = dir_.read("big-index");
  stopped_build first(dir_);
  ASSERT_TRUE(first.stopped());
  const std::vector<std::string> writing = replacements_of_lib(dir_.path());
  run_result second = bind(dir_, {"-o", "lib", "b"});
  EXPECT_EQ(second.err, "");
  EXPECT_EQ(second.status, 0);
  EXPECT_TRUE(dir_.read("lib") == new_index_);
  EXPECT_EQ(replacements_of_lib(dir_.path()), writing);
  int status = first.resume();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
  EXPECT_TRUE(dir_.read("lib") == big_index);
  EXPECT_EQ(strays(dir_.path(), {"a", "b", "big", "big-index", "lib"}), std::vector<std::string>{});
}

// A process that runs until the object that started it goes.
class background {
 public:
  template <class Body>
  explicit background(Body body) : pid_(::fork()) {
    if (pid_ == 0) {
      body();
      ::_exit(0);
    }
  }
  ~background() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_;
};

// One process rebuilds the index again and again, from one file and then
// from the other; every lookup meanwhile gets one answer or the other.
TEST_F(IndexOutput, AReaderSeesTheOldIndexOrTheNewOne) {
  dir_.write("one", ": x\nOne.\n#\n\n" + many_topics(20000));
  dir_.write("two", many_topics(20000) + ": x\nTwo.\n");
  ASSERT_EQ(bind(dir_, {"-o", "lib", "one"}).status, 0);
  background builder([&] {
    for (int round = 0;; ++round)
      run_program(GLOSSBIND_PATH, {"-o", "lib", round % 2 ? "one" : "two"}, dir_.path());
  });
  int seen_two = 0;
  for (int i = 0; i < 300; ++i) {
    run_result result = run_program(GLOSSPEEK_PATH, {"lib", "x"}, dir_.path());
    ASSERT_EQ(result.err, "") << i;
    ASSERT_TRUE(result.out == "x\nOne.\n" || result.out == "x\nTwo.\n") << result.out;
    seen_two += result.out == "x\nTwo.\n";
  }
  EXPECT_GT(seen_two, 0);  // the index did change under the reader
}

}  // namespace
