// glosslist: prints the topic names of an index, or the help files it names,
// as the library reads them.
#include <cstdio>
#include <cstring>

#include "close_output.h"
#include "command_line.h"
#include "diagnostics.h"
#include "gloss.h"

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

void print_line(const char* text) {
  std::size_t length = std::strlen(text);
  if (std::fwrite(text, 1, length, stdout) != length || std::putchar('\n') == EOF) fatal_errno();
}

// A failure of the library ends the run with its message; nothing to
// list is no failure.
void check(int status, const gloss* g) {
  if (status < 0) fatal("%s", gloss_message(g));
}

int run(int argc, char** argv) {
  bool files = false;
  for (int option; (option = next_option(usage, argc, argv)) != -1;)
    if (option == 'f') files = true;
  int operands = argc - optind;
  if (operands < 1) usage_error(usage, "no index given");
  if (operands > 2) usage_error(usage, "more than an index and a prefix given");
  if (files && operands == 2) usage_error(usage, "-f takes no prefix");
  // The index alone, its help files neither looked for nor read: the
  // names of one whose help is missing are listed too.
  gloss* g = nullptr;
  check(gloss_open(&argv[optind], 1, nullptr, GLOSS_INDEX_ONLY | GLOSS_PIPES, &g), nullptr);
  gloss_iter* it = nullptr;
  int status =
      files ? gloss_files(g, &it) : gloss_records(g, operands == 2 ? argv[optind + 1] : "", &it);
  gloss_topic topic;
  while (status == GLOSS_OK && (status = gloss_next(it, &topic)) == GLOSS_OK)
    print_line(files ? topic.help_file : topic.name);
  check(status, g);
  gloss_iter_free(it);
  gloss_close(g);
  close_output(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return run_main(argc, argv, run); }
