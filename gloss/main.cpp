// gloss: looks things up in the help indexes on the index path, the way a
// person does: topics by name, with suggestions for a misspelt word, names
// by prefix, topics by their text, and where a topic is written.
#include <getopt.h>
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "diagnostics.h"
#include "gloss.h"
#include "lookup.h"
#include "lookup_output.h"
#include "pager.h"
#include "search_output.h"

namespace {

constexpr char synopsis[] =
    "usage: gloss [-a] [-i] [-f index]... [--app=name] word...\n"
    "       gloss -k [-f index]... [--app=name] word...\n"
    "       gloss -l [-f index]... [--app=name] [prefix]\n"
    "       gloss -w [-f index]... [--app=name] [word...]\n"
    "       gloss -h | --help\n"
    "       gloss -V | --version\n";

constexpr char options_text[] =
    "\n"
    "  -a, --all          show a topic from every index that has it, each\n"
    "                     under the index it came from\n"
    "  -i, --ignore-case  also show the names that differ only in ASCII case\n"
    "  -f, --index=index  look in this index only (repeatable), not the index path\n"
    "      --app=name     look only in the help of one program: the files\n"
    "                     name.idx of the index path\n"
    "  -k, --search       list the topics whose text holds every word, best first\n"
    "      --sort=name    with -k: in name order\n"
    "      --color[=when] with -k: colour names and matches: auto, always or never\n"
    "  -l, --list         list the topic names, all or those with the prefix\n"
    "  -w, --where        print where each topic is written, as file:line;\n"
    "                     with no word, the indexes in the order they are used\n"
    "\n"
    "The index path is GLOSSPATH: index files and folders of .idx files,\n"
    "separated by colons; an empty element stands for the default folders.\n"
    "In each folder, the indexes of the subfolders named after the reader's\n"
    "languages come first (LANGUAGE, else the locale: de_AT.UTF-8 gives de_AT,\n"
    "then de).\n"
    "Exit status: 0 when all was found, 1 when something was not, 2 on error.\n";

const option long_options[] = {
    {"all", no_argument, nullptr, 'a'},
    {"ignore-case", no_argument, nullptr, 'i'},
    {"index", required_argument, nullptr, 'f'},
    {"app", required_argument, nullptr, 'A'},
    {"search", no_argument, nullptr, 'k'},
    {"list", no_argument, nullptr, 'l'},
    {"where", no_argument, nullptr, 'w'},
    {"sort", required_argument, nullptr, 'S'},
    {"color", optional_argument, nullptr, 'C'},
    help_option,
    version_option,
    {nullptr, 0, nullptr, 0},
};

// Options may follow the words: a word that begins with a dash comes after --.
const program_usage usage{.name = "gloss",
                          .synopsis = synopsis,
                          .details = options_text,
                          .short_options = ":aif:klwhV",
                          .long_options = long_options,
                          .operand_verb = "look up"};

enum class mode { show, search, list, where };

struct command_line {
  mode chosen = mode::show;
  lookup_options lookup;
  bool sort_by_name = false;            // -k --sort=name
  std::optional<colour_choice> colour;  // -k --color
  std::vector<std::string> indexes;
  std::string app;  // --app
  std::vector<std::string> words;
};

void choose(command_line& line, mode chosen) {
  if (line.chosen != mode::show && line.chosen != chosen)
    usage_error(usage, "-k, -l and -w cannot be combined");
  line.chosen = chosen;
}

// --sort=name, or rank (best first, the default).
bool sorted_by_name(const char* value) {
  if (std::string_view(value) != "name" && std::string_view(value) != "rank")
    usage_error(usage, "--sort takes name or rank");
  return std::string_view(value) == "name";
}

// --color without a value is auto, as in grep.
colour_choice colour_named(const char* value) {
  if (value == nullptr || std::string_view(value) == "auto") return colour_choice::automatic;
  if (std::string_view(value) == "always") return colour_choice::always;
  if (std::string_view(value) == "never") return colour_choice::never;
  usage_error(usage, "--color takes auto, always or never");
}

command_line read_command_line(int argc, char** argv) {
  command_line line;
  for (int option; (option = next_option(usage, argc, argv)) != -1;) {
    switch (option) {
      case 'a': line.lookup.every_index = true; break;
      case 'i': line.lookup.ignore_case = true; break;
      case 'f': line.indexes.emplace_back(optarg); break;
      case 'A':
        // A name, not a path: it is looked for in folders.
        if (*optarg == '\0' || std::strchr(optarg, '/') != nullptr)
          usage_error(usage, "--app takes the name of a program, without a slash");
        line.app = optarg;
        break;
      case 'k': choose(line, mode::search); break;
      case 'l': choose(line, mode::list); break;
      case 'w': choose(line, mode::where); break;
      case 'S': line.sort_by_name = sorted_by_name(optarg); break;
      case 'C': line.colour = colour_named(optarg); break;
    }
  }
  line.words.assign(argv + optind, argv + argc);
  if (!line.app.empty() && !line.indexes.empty()) usage_error(usage, "--app and -f go alone");
  bool lookup_flags = line.lookup.every_index || line.lookup.ignore_case;
  if (lookup_flags && line.chosen != mode::show)
    usage_error(usage, "-a and -i only go with a lookup");
  if ((line.sort_by_name || line.colour) && line.chosen != mode::search)
    usage_error(usage, "--sort and --color only go with -k");
  if (line.chosen == mode::list ? line.words.size() > 1
                                : line.words.empty() && line.chosen != mode::where)
    usage_error(usage, line.chosen == mode::list ? "-l takes at most one prefix" : "no word given");
  return line;
}

// The status of what the run found, known before its output is written,
// and the pager that the output goes through.
int run_status = 0;
std::optional<pager> output_pager;

// A fatal error while the pager runs waits for it first, so that the
// message comes after it on the terminal. A write that failed because the
// reader quit (EPIPE) is no error: what was not written yet is dropped, and
// the run ends with the status of what it found. A pager that failed is
// said in any case.
[[noreturn]] void on_fatal(const char* message) {
  bool reader_quit = errno == EPIPE;
  set_fatal_handler(nullptr);
  if (!output_pager || !output_pager->running()) fatal("%s", message);
  if (!output_pager->finish()) {
    if (!reader_quit) warn("%s", message);
    fatal("the pager \"%s\" failed", output_pager->command().c_str());
  }
  if (reader_quit) ::_exit(run_status);
  fatal("%s", message);
}

[[noreturn]] void no_index(const command_line& line) {
  if (!line.app.empty())
    fatal("no help of %s found: no %s.idx on the index path", line.app.c_str(), line.app.c_str());
  fatal("no index found; set GLOSSPATH or use -f index");
}

// The library's warnings, said as the program's own.
void say_warning(const char* message, void*) { warn("%s", message); }

// The indexes of -f, of --app or of the path, opened by the library. An
// index named that cannot be opened says why; a path without any, that
// there is none.
gloss* open_indexes(const command_line& line, unsigned flags) {
  gloss_on_warning(say_warning, nullptr);
  std::vector<const char*> named;
  for (const std::string& index : line.indexes) named.push_back(index.c_str());
  gloss* g = nullptr;
  // -f reads a pipe, as gloss -f /dev/stdin.
  flags |= GLOSS_PIPES;
  int status = line.app.empty() ? gloss_open(named.data(), named.size(), nullptr, flags, &g)
                                : gloss_open_app(line.app.c_str(), nullptr, flags, &g);
  if (status == GLOSS_OK) return g;
  if (!named.empty()) fatal("%s", gloss_message(nullptr));
  no_index(line);
}

int run(int argc, char** argv) {
  set_fatal_status(2);
  command_line line = read_command_line(argc, argv);
  // Where a lookup looks needs the indexes alone.
  bool listing_indexes = line.chosen == mode::where && line.words.empty();
  gloss* g = open_indexes(line, listing_indexes ? unsigned{GLOSS_INDEX_ONLY} : 0u);

  // Whether standard output is a terminal, before the pager takes it.
  bool colour = use_colour(line.colour.value_or(colour_choice::automatic));
  set_fatal_handler(on_fatal);
  output_pager.emplace();
  bool found = true;
  if (line.chosen == mode::show || (line.chosen == mode::where && !line.words.empty())) {
    unsigned flags = (line.lookup.every_index ? unsigned{GLOSS_ALL} : 0u) |
                     (line.lookup.ignore_case ? unsigned{GLOSS_ICASE} : 0u);
    show_words(g, line.words, flags, line.chosen == mode::where,
               [](bool all) { run_status = all ? 0 : 1; });
    found = run_status == 0;
  } else if (line.chosen == mode::where) {
    print_indexes(g);
  } else if (line.chosen == mode::search) {
    // Large blocks are mapped and given back when freed: the search's
    // chunks go as they are gathered, and so a search of millions of
    // topics holds them about once.
    ::mallopt(M_MMAP_THRESHOLD, 128 << 10);
    found = print_search(g, line.words, line.sort_by_name, colour);
  } else {
    found = print_names(g, line.words.empty() ? "" : line.words[0].c_str());
  }
  run_status = found ? 0 : 1;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) fatal_errno();
  if (!output_pager->finish()) fatal("the pager \"%s\" failed", output_pager->command().c_str());
  gloss_close(g);
  return run_status;
}

}  // namespace

int main(int argc, char** argv) { return run_main(argc, argv, run); }
