// The conventions that our programs keep on their command lines, in one
// place: -h and --help print the usage on standard output and -V and
// --version "name version", both with status 0; a usage error says what is
// wrong in one line on standard error, shows the synopsis below it and ends
// the run with the status of a fatal error (set_fatal_status).
//
// gloss, glosslist and glosscheck read their options through next_option.
// glossbind and glosspeek keep the command lines that scripts know and take
// from here only --help and --version, each as the only argument.
#pragma once

#include <getopt.h>

#include <string_view>

struct program_usage {
  const char* name;      // as --version prints it
  const char* synopsis;  // the "usage:" lines that --help and every usage error show
  const char* details;   // what --help prints after the synopsis, or ""
  // For getopt_long: an optional '+', then ':' (so that a missing argument
  // is told from an unknown option), then the letters, h and V among them.
  const char* short_options;
  const option* long_options;  // help_option and version_option among them, then a zero entry
  // Set for a program whose operands may begin with a dash: what it does
  // with an operand, so that an unknown option also says how to give the
  // word as an operand ("look up": 'to look up "-o", type: gloss -- -o').
  const char* operand_verb = nullptr;
};

inline constexpr option help_option{"help", no_argument, nullptr, 'h'};
inline constexpr option version_option{"version", no_argument, nullptr, 'V'};

// The next option for the program to handle, as getopt_long returns it, or
// -1 after the last one (optind then indexes the first operand). -h, -V, an
// unknown option, a missing argument and a long option given an argument
// that it does not take are answered here and end the run.
int next_option(const program_usage& usage, int argc, char** argv);

// "<program_name>: <problem>.", the synopsis, and the end of the run.
[[noreturn]] void usage_error(const program_usage& usage, std::string_view problem);

// For glossbind and glosspeek: --help as the only argument prints usage_text
// and a newline on standard output, --version the name and version; both end
// the run with status 0. Any other command line returns for the program to read.
void answer_help_or_version(int argc, char** argv, const char* name, std::string_view usage_text);
