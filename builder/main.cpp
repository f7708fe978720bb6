// glossbind: builds one index from help text files.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "command_line.h"
#include "diagnostics.h"
#include "index_build.h"
#include "index_output.h"

namespace {

// A leading colon makes getopt quiet and tell a missing argument from an
// unknown letter. glibc reorders arguments unless the string starts with '+'.
#ifdef __GLIBC__
constexpr char option_string[] = "+:ho:";
#else
constexpr char option_string[] = ":ho:";
#endif

// The usage, as -h puts it in a fatal message and --help on standard output.
std::string usage_text() {
  return std::string("usage:\t") + program_name +
         " [-o file] file ...\n    -o\toutput index to file (default: standard output)";
}

[[noreturn]] void usage() { fatal("%s", usage_text().c_str()); }

int run(int argc, char** argv) {
  answer_help_or_version(argc, argv, "glossbind", usage_text());
  const char* output_path = nullptr;
  for (int option; (option = getopt(argc, argv, option_string)) != -1;) {
    switch (option) {
      case 'o': output_path = optarg; break;
      case ':': fatal("option requires an argument");
      case '?': fatal("illegal option");
      default: usage();  // -h
    }
  }
  if (optind >= argc) usage();

  // Redefinition notices can come by the thousand; one buffer spares a
  // write for each. Fatal messages take the same stream, so order holds.
  static char notice_buffer[1 << 16];
  std::setvbuf(stderr, notice_buffer, _IOFBF, sizeof notice_buffer);

  std::vector<const char*> paths(argv + optind, argv + argc);
  index_build build(paths);
  std::fflush(stderr);  // all notices are out, even if a signal ends the write

  // Opened only now, so an output that is also an input was read first.
  index_output out(output_path);
  build.write(out.stream(), output_path != nullptr);
  out.commit();
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return run_main(argc, argv, run); }
