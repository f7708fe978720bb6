// glosslist: prints the topic names of an index.
#include <cstdio>

#include "close_output.h"
#include "diagnostics.h"
#include "help_index.h"
#include "list_topics.h"

namespace {

int run(int argc, char** argv) {
  if (argc < 2 || argc > 3) fatal("usage: %s file [prefix]", program_name);
  help_index index = load_index(argv[1]);
  list_topics(index, argc == 3 ? argv[2] : "");
  close_output(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return run_main(argc, argv, run); }
