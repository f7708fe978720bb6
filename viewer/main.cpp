// glosspeek: prints the help text of words from an index.
#include <cerrno>
#include <cstdio>
#include <new>

#include "diagnostics.h"
#include "help_index.h"
#include "output.h"
#include "show_topic.h"

int main(int argc, char** argv) {
  set_program_name(argv[0]);
  try {
    if (argc < 3) fatal("usage: %s file word [word...]", program_name);
    help_index index = load_index(argv[1]);
    for (int i = 2; i < argc; ++i) show_topic(index, argv[i]);
    close_output(stdout);
    return 0;
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    fatal_errno();
  }
}
