/*
 * Reads a help file header by header and enters each usable name with its position in the topic
 * table. The table may still hold earlier inserts whose redefinition notices are unprinted, so
 * each scan_report message flushes it first. Read errors and positions past 32 bits end the run,
 * while an overlong name is only reported and skipped.
 */
#include "scan.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include "diagnostics.h"
#include "topic_name.h"

void scan_report::finish_pending() {
  int error = errno;  // the notices that the flush prints may change it
  topics_.flush();
  errno = error;
}

void scan_report::too_long(std::string_view name) {
  finish_pending();
  std::fprintf(stderr, "\"%.*s\" is too long, ignored\n", static_cast<int>(name.size()),
               name.data());
}

void scan_report::read_error() {
  finish_pending();
  fatal_errno();
}

void scan_report::beyond_offsets(const char* path) {
  finish_pending();
  errno = EOVERFLOW;  // the index stores positions in 32 bits
  fatal_file(path);
}

std::int64_t find_topic(help_reader& reader, const char* path, topic_record& record,
                        scan_report& report) {
  piece next;
  std::string_view name;
  for (;;) {
    switch (next_topic(reader, next, name)) {
      // read_error does not return, so this case cannot fall into the next.
      case help_reader::result::error: report.read_error();
      case help_reader::result::end_of_file: return -1;
      case help_reader::result::piece: break;
    }
    if (name.size() >= name_size) {
      report.too_long(name);
      continue;
    }
    // An offset of 2147483647 still passes and 2147483648 is fatal, so the caller's cast to 32
    // bits loses nothing.
    if (next.offset > std::numeric_limits<std::int32_t>::max()) report.beyond_offsets(path);
    record.name = {};  // NUL padding: the table compares whole fields
    std::memcpy(record.name.data(), name.data(), name.size());
    return next.offset;
  }
}

void scan_help_file(help_reader& reader, const char* path, std::int32_t file_number,
                    topic_table& topics) {
  scan_report report(topics);
  topic_record record;
  record.file_number = file_number;
  // Only -1 ends the loop, since 0 is a valid position.
  for (std::int64_t position; (position = find_topic(reader, path, record, report)) != -1;) {
    record.offset = static_cast<std::int32_t>(position);
    topics.insert(record);
  }
  topics.flush();  // what comes next (an open failure) is reported after these
}

void report_redefinition(const topic_record& record, const topic_record&) {
  std::string_view name = record_name(record);
  std::fprintf(stderr, "\"%.*s\" is redefined\n", static_cast<int>(name.size()), name.data());
}
