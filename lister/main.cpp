// glosslist: prints the topic names of an index, or the help files it names.
#include <getopt.h>

#include <cstdio>
#include <cstdlib>

#include "close_output.h"
#include "diagnostics.h"
#include "help_index.h"
#include "list_topics.h"

namespace {

constexpr char usage_text[] =
    "usage: glosslist [-f] index [prefix]\n"
    "       glosslist -h | --help\n"
    "       glosslist -V | --version\n"
    "\n"
    "  -f, --files  print the help file paths that the index names, one a line\n";

[[noreturn]] void usage() { fatal("usage: %s [-f] index [prefix]", program_name); }

[[noreturn]] void print_and_exit(const char* text) {
  if (std::fputs(text, stdout) == EOF) fatal_errno();
  close_output(stdout);
  std::exit(0);
}

int run(int argc, char** argv) {
  static const option long_options[] = {
      {"files", no_argument, nullptr, 'f'},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  bool files = false;
  opterr = 0;
  // '+': the operands are an index and a name, which may begin with a dash.
  for (int option; (option = getopt_long(argc, argv, "+fhV", long_options, nullptr)) != -1;) {
    switch (option) {
      case 'f': files = true; break;
      case 'h': print_and_exit(usage_text);
      case 'V': print_and_exit("glosslist " GLOSS_VERSION "\n");
      default: usage();
    }
  }
  int operands = argc - optind;
  if (operands < 1 || operands > (files ? 1 : 2)) usage();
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
