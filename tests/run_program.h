// Running the built programs from tests, in a scratch directory of their own.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

struct run_result {
  int status = -1;  // exit status, or -1 when the program did not exit
  std::string out;
  std::string err;
};

struct run_options {
  std::string argv0;                                       // empty: the program's path
  std::string stdout_path;                                 // empty: captured into run_result::out
  std::vector<std::pair<std::string, std::string>> env{};  // set for the run
};

// Runs program with args in directory dir and collects what it wrote.
run_result run_program(const std::string& program, const std::vector<std::string>& args,
                       const std::filesystem::path& dir, const run_options& options = {});

// Expects a run to have ended with status and to have written out and err,
// byte for byte; each failure names the case.
void expect_run(const run_result& result, int status, const std::string& out,
                const std::string& err, const std::string& what);

// A fresh empty directory under the system's temporary directory, removed
// again by the destructor.
class scratch_dir {
 public:
  scratch_dir();
  ~scratch_dir();
  const std::filesystem::path& path() const { return path_; }
  // Writes bytes to a file in the directory and returns its path.
  std::filesystem::path write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;

 private:
  std::filesystem::path path_;
};
