// What readers of a help text file will not see, found with the reader,
// the name rule and the display rules that the programs use.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "topic_table.h"

struct finding {
  long line;  // 1-based
  std::string message;
};

// The names defined so far, in the files checked before and the one being
// checked, in glossbind's own table: the first definition of each is the
// one that lookups show, and every later one is a finding.
class definitions {
 public:
  definitions();

  // The file about to be checked; the findings of redefinitions go to
  // findings.
  void begin_file(const std::string& shown_path, std::vector<finding>& findings);
  // Enters a name of at most 31 characters, defined at line.
  void define(std::string_view name, long line);
  // Finishes the file: every redefinition in it is among its findings.
  void end_file();

 private:
  topic_table table_;
  std::vector<std::string> paths_;  // by file number
  std::vector<finding>* findings_ = nullptr;
};

// Checks the help text file at path, shown as shown_path, and returns its
// findings in line order. False in read_ok when the file cannot be read
// (the message is given then); what was found before the failure is kept.
std::vector<finding> check_file(const char* path, const std::string& shown_path,
                                definitions& defined, bool& read_ok);
