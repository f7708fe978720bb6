/*
 * Prints an index's topic names or its stored help file paths to standard output, one a line,
 * ending at the first failed write.
 */
#include "list_topics.h"

#include <cstdio>

#include "diagnostics.h"

namespace {

void print_line(std::string_view name) {
  if (std::fwrite(name.data(), 1, name.size(), stdout) != name.size() || std::putchar('\n') == EOF)
    fatal_errno();
}

}  // namespace

void list_topics(const help_index& index, std::string_view prefix) {
  record_cursor records(index, first_not_below(index, prefix).position);
  while (const topic_record* record = records.next()) {
    std::string_view name = record_name(*record);
    // The walk counts on records in name order: names with the prefix stand together, so the first
    // mismatch ends it; an empty prefix lists every name.
    if (!name.starts_with(prefix)) return;
    print_line(name);
  }
}

void list_help_files(const help_index& index) {
  for (std::int32_t file = 0; file < index.header().file_count; ++file) {
    print_line(index.stored_path_or_fatal(file).data());
  }
}
