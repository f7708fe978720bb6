// glossbind: builds one index from help text files.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "diagnostics.h"
#include "formats.h"
#include "help_reader.h"
#include "index_output.h"
#include "scan.h"
#include "topic_table.h"
#include "write_index.h"

namespace {

// A leading colon makes getopt quiet and tell a missing argument from an
// unknown letter. glibc reorders arguments unless the string starts with '+'.
#ifdef __GLIBC__
constexpr char option_string[] = "+:ho:";
#else
constexpr char option_string[] = ":ho:";
#endif

[[noreturn]] void usage() {
  fatal("usage:\t%s [-o file] file ...\n    -o\toutput index to file (default: standard output)",
        program_name);
}

void copy_into_slot(const char* path, std::byte* slot) {
  std::size_t length = std::strlen(path);
  if (length >= slot_size) {
    errno = ENAMETOOLONG;  // the slot holds 255 characters and a NUL
    fatal_file(path);
  }
  std::memcpy(slot, path, length);
}

int run(int argc, char** argv) {
  const char* output_path = nullptr;
  for (int option; (option = getopt(argc, argv, option_string)) != -1;) {
    switch (option) {
      case 'o': output_path = optarg; break;
      case ':': fatal("option requires an argument");
      case '?': fatal("illegal option");
      default: usage();  // -h
    }
  }
  int operands = argc - optind;
  if (operands <= 0) usage();

  // Redefinition notices can come by the thousand; one buffer spares a
  // write for each. Fatal messages take the same stream, so order holds.
  static char notice_buffer[1 << 16];
  std::setvbuf(stderr, notice_buffer, _IOFBF, sizeof notice_buffer);

  index_header header;
  std::vector<std::byte> file_table(static_cast<std::size_t>(operands) * slot_size);
  topic_table topics(report_redefinition);
  for (int i = 0; i < operands; ++i) {
    const char* path = argv[optind + i];
    copy_into_slot(path, &file_table[static_cast<std::size_t>(i) * slot_size]);
    help_reader reader;
    if (!reader.open(path)) fatal_file(path);
    scan_help_file(reader, path, i, topics);
    ++header.file_count;
  }
  header.topic_count = static_cast<std::int32_t>(topics.size());
  std::fflush(stderr);  // all notices are out, even if a signal ends the write

  // Opened only now, so an output that is also an input was read first.
  index_output out(output_path);
  write_index(out.stream(), header, file_table, topics);
  out.commit();
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return run_main(argc, argv, run); }
