// glosslist: prints the topic names of an index, or the help files it names.
#include <cstdio>

#include "close_output.h"
#include "command_line.h"
#include "diagnostics.h"
#include "help_index.h"
#include "list_topics.h"

namespace {

const option long_options[] = {
    {"files", no_argument, nullptr, 'f'},
    help_option,
    version_option,
    {nullptr, 0, nullptr, 0},
};

// '+': the operands are an index and a name, which may begin with a dash.
const program_usage usage{
    .name = "glosslist",
    .synopsis =
        "usage: glosslist [-f] index [prefix]\n"
        "       glosslist -h | --help\n"
        "       glosslist -V | --version\n",
    .details =
        "\n"
        "  -f, --files  print the help file paths that the index names, one a line\n",
    .short_options = "+:fhV",
    .long_options = long_options,
};

int run(int argc, char** argv) {
  bool files = false;
  for (int option; (option = next_option(usage, argc, argv)) != -1;)
    if (option == 'f') files = true;
  int operands = argc - optind;
  if (operands < 1) usage_error(usage, "no index given");
  if (operands > 2) usage_error(usage, "more than an index and a prefix given");
  if (files && operands == 2) usage_error(usage, "-f takes no prefix");
  help_index index = load_index(argv[optind]);
  if (files)
    list_help_files(index);
  else
    list_topics(index, operands == 2 ? argv[optind + 1] : "");
  close_output(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return run_main(argc, argv, run); }
