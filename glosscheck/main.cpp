// glosscheck: tells the authors of help text files what their readers will
// not see, as "path:line: message" lines that editors jump to.
#include <algorithm>
#include <cstdio>
#include <string>

#include "check_file.h"
#include "close_output.h"
#include "command_line.h"
#include "diagnostics.h"

namespace {

// Beyond this many, workers would wait on memory more than they help.
constexpr unsigned most_workers = 64;

const option long_options[] = {help_option, version_option, {nullptr, 0, nullptr, 0}};

// '+': every argument after the first file is a file, even one that begins with a dash.
const program_usage usage{
    .name = "glosscheck",
    .synopsis =
        "usage: glosscheck file...\n"
        "       glosscheck -h | --help\n"
        "       glosscheck -V | --version\n",
    .details =
        "\n"
        "Reports, as path:line: message, what the readers of the help text files\n"
        "will not see as their author meant; - reads standard input.\n"
        "Exit status: 0 when nothing was found, 1 when something was, 2 when a file\n"
        "could not be read.\n",
    .short_options = "+:hV",
    .long_options = long_options,
};

int run(int argc, char** argv) {
  set_fatal_status(2);
  // No options of its own: next_option answers -h, -V and any other.
  while (next_option(usage, argc, argv) != -1) continue;
  if (optind >= argc) usage_error(usage, "no file given");

  // Files in the order given, as glossbind would index them together.
  worker_pool pool(std::min(usable_threads(), most_workers));
  definitions defined;
  finding_output output;
  bool all_read = true;
  for (int i = optind; i < argc; ++i) {
    std::string shown = argv[i];
    const char* path = shown == "-" ? "/dev/stdin" : argv[i];
    all_read = check_file(path, shown, defined, output, pool) && all_read;
  }
  close_output(stdout);
  return !all_read ? 2 : output.any() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) { return run_main(argc, argv, run); }
