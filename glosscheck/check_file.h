// What readers of a help text file will not see, found with the reader,
// the name rule and the display rules that the programs use.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct finding {
  long line;  // 1-based
  std::string message;
};

// The names defined so far, in the files checked before and the one being
// checked. The first definition of each is the one that lookups show, as
// glossbind keeps it; every later one is a finding.
class definitions {
 public:
  // The file about to be checked, as findings name it.
  void begin_file(const std::string& shown_path);
  // Enters a name of at most 31 characters, defined at line of that file.
  // Nothing when this is its first definition; else where that one is, as
  // "path:line".
  std::optional<std::string> define(std::string_view name, long line);

 private:
  struct place {
    std::size_t file;  // in paths_
    long line;
  };
  std::unordered_map<std::string, place> first_;
  std::vector<std::string> paths_;
};

// Checks the help text file at path, shown as shown_path, and returns its
// findings in line order. False in read_ok when the file cannot be read
// (the message is given then); what was found before the failure is kept.
std::vector<finding> check_file(const char* path, const std::string& shown_path,
                                definitions& defined, bool& read_ok);
