// How glossbind puts its index in place: whole or not at all, through links,
// with the mode of the file it replaces, and never over anything else.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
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

// A folder that takes no new file, with a writable index in it: the index
// is written in place. Root may write anywhere, so root runs it as nobody.
TEST_F(IndexOutput, WritesInPlaceWhereTheFolderTakesNoNewFile) {
  fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
  fs::permissions(dir_.path() / "lib", fs::perms::all);
  std::vector<std::string> args{"-o", "lib", "b"};
  std::string program = GLOSSBIND_PATH;
  if (::geteuid() == 0) {
    if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs setpriv to drop root";
    args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", program});
    program = "/usr/bin/setpriv";
  }
  run_result result = run_program(program, args, dir_.path());
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(dir_.read("lib"), new_index_);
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
