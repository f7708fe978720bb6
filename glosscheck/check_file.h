// What readers of a help text file will not see, found with the reader,
// the name rule and the display rules that the programs use.
#pragma once

#include <map>
#include <string>
#include <vector>

struct finding {
  long line;  // 1-based
  std::string message;
};

// The names defined so far, in the files checked before and this one, with
// "path:line" of their first definition: the one a lookup shows.
using definitions = std::map<std::string, std::string, std::less<>>;

// Checks the help text file at path, shown as shown_path, and returns its
// findings in line order. False in read_ok when the file cannot be read
// (the message is given then); what was found before the failure is kept.
std::vector<finding> check_file(const char* path, const std::string& shown_path,
                                definitions& defined, bool& read_ok);
