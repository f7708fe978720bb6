// glosspeek: prints the help text of words from an index.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "close_output.h"
#include "command_line.h"
#include "diagnostics.h"
#include "help_index.h"
#include "show_topic.h"

namespace {

int run(int argc, char** argv) {
  // "file" is the index here: scripts and tests know the usage as it is.
  std::string usage_text = std::string("usage: ") + program_name + " file word [word...]";
  answer_help_or_version(argc, argv, "glosspeek", usage_text);
  if (argc < 3) fatal("%s", usage_text.c_str());
  help_index index = load_index(argv[1]);
  changed_files changed(std::vector<std::string_view>(argv + 2, argv + argc));
  for (int i = 2; i < argc; ++i) show_topic(index, argv[i], changed);
  close_output(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return run_main(argc, argv, run); }
