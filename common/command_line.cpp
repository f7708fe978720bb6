#include "command_line.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "close_output.h"
#include "diagnostics.h"

namespace {

[[noreturn]] void print_and_exit(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) fatal_errno();
  close_output(stdout);
  std::exit(0);
}

[[noreturn]] void print_version(const char* name) {
  print_and_exit(std::string(name) + " " GLOSS_VERSION "\n");
}

// The line of a usage error, the synopsis under it, and the fatal status.
[[noreturn]] void report(const program_usage& usage, std::string_view line) {
  std::fprintf(stderr, "%s: %.*s\n%s", program_name, static_cast<int>(line.size()), line.data(),
               usage.synopsis);
  std::exit(fatal_exit_status());
}

// A word as the shell takes it back unchanged: as it is when it holds
// nothing that the shell reads otherwise, else in single quotes.
std::string shell_word(std::string_view word) {
  constexpr std::string_view plain =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_=+.,:/@%";
  if (!word.empty() && word.find_first_not_of(plain) == std::string_view::npos)
    return std::string(word);
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Whether getopt_long named one of the program's own letters in optopt.
// It does so for a long option that refused an argument (--all=x), and for
// a short letter that it did not know, which is never one of them.
bool own_letter(const program_usage& usage, int letter) {
  return letter != 0 && letter != ':' && letter != '+' &&
         std::strchr(usage.short_options, letter) != nullptr;
}

// How many long options begin with what was typed between "--" and any
// "=": getopt_long refuses an abbreviation that several of them share.
int long_options_begun(const program_usage& usage, std::string_view typed) {
  std::string_view begun = typed.substr(2, typed.find('=') - 2);
  int count = 0;
  for (const option* known = usage.long_options; known->name != nullptr; ++known)
    count += std::string_view(known->name).starts_with(begun);
  return count;
}

[[noreturn]] void unknown_option(const program_usage& usage, const std::string& option) {
  std::string line = "unknown option " + option;
  if (usage.operand_verb == nullptr) report(usage, line + ".");
  report(usage, line + "; to " + usage.operand_verb + " \"" + option + "\", type: " + program_name +
                    " -- " + shell_word(option));
}

}  // namespace

int next_option(const program_usage& usage, int argc, char** argv) {
  opterr = 0;
  int option = getopt_long(argc, argv, usage.short_options, usage.long_options, nullptr);
  if (option == 'h') print_and_exit(std::string(usage.synopsis) + usage.details);
  if (option == 'V') print_version(usage.name);
  if (option != ':' && option != '?') return option;

  // A long option is always consumed whole, so it is the argument before
  // optind; a short letter, alone or in a cluster, is named by optopt.
  std::string_view typed = argv[optind - 1];
  std::string letter{'-', static_cast<char>(optopt)};
  bool typed_long = typed.starts_with("--");
  if (option == ':')
    usage_error(usage,
                "option " + (typed_long ? std::string(typed) : letter) + " needs an argument");
  if (own_letter(usage, optopt))
    usage_error(usage,
                "option " + std::string(typed.substr(0, typed.find('='))) + " takes no argument");
  if (optopt != 0) unknown_option(usage, letter);
  if (long_options_begun(usage, typed) > 1)
    usage_error(usage, "option " + std::string(typed) + " is ambiguous");
  unknown_option(usage, std::string(typed));
}

void usage_error(const program_usage& usage, std::string_view problem) {
  report(usage, std::string(problem) + ".");
}

void answer_help_or_version(int argc, char** argv, const char* name, std::string_view usage_text) {
  if (argc != 2) return;
  std::string_view argument = argv[1];
  if (argument == "--help") print_and_exit(std::string(usage_text) + "\n");
  if (argument == "--version") print_version(name);
}
