// The programs under test, run as a user runs them.
#pragma once

#include <string>
#include <vector>

#include "run_program.h"

// glosspeek index word... in dir.
inline run_result peek(const scratch_dir& dir, const std::string& index,
                       const std::vector<std::string>& words) {
  std::vector<std::string> args{index};
  args.insert(args.end(), words.begin(), words.end());
  return run_program(GLOSSPEEK_PATH, args, dir.path());
}
