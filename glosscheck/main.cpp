// glosscheck: tells the authors of help text files what their readers will
// not see, as "path:line: message" lines that editors jump to.
#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "check_file.h"
#include "close_output.h"
#include "diagnostics.h"

namespace {

constexpr char usage_text[] =
    "usage: glosscheck file...     check help text files (- reads standard input)\n"
    "       glosscheck -h | --help\n"
    "       glosscheck -V | --version\n";

int run(int argc, char** argv) {
  set_fatal_status(2);
  static const option long_options[] = {
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  opterr = 0;
  for (int option; (option = getopt_long(argc, argv, "+hV", long_options, nullptr)) != -1;) {
    switch (option) {
      case 'h':
        if (std::fputs(usage_text, stdout) == EOF) fatal_errno();
        close_output(stdout);
        return 0;
      case 'V':
        if (std::printf("glosscheck %s\n", GLOSS_VERSION) < 0) fatal_errno();
        close_output(stdout);
        return 0;
      default: {
        std::string option_text =
            optopt != 0 ? std::string{'-', static_cast<char>(optopt)} : argv[optind - 1];
        std::fprintf(stderr, "%s: unknown option %s.\n%s", program_name, option_text.c_str(),
                     usage_text);
        return 2;
      }
    }
  }
  if (optind >= argc) {
    std::fprintf(stderr, "%s", usage_text);
    return 2;
  }

  // Files in the order given, as glossbind would index them together.
  definitions defined;
  bool any_found = false, all_read = true;
  for (int i = optind; i < argc; ++i) {
    std::string shown = argv[i];
    const char* path = shown == "-" ? "/dev/stdin" : argv[i];
    bool read_ok;
    for (const finding& found : check_file(path, shown, defined, read_ok)) {
      if (std::printf("%s:%ld: %s\n", shown.c_str(), found.line, found.message.c_str()) < 0)
        fatal_errno();
      any_found = true;
    }
    all_read = all_read && read_ok;
  }
  close_output(stdout);
  return !all_read ? 2 : any_found ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) { return run_main(argc, argv, run); }
