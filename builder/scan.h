// Finding the topics of one help text file and entering them in the table.
#pragma once

#include <cstdint>
#include <string_view>

#include "help_reader.h"
#include "topic_table.h"

// Where every message of a scan goes. The table holds inserts back in small
// batches, so their redefinition notices are still to come; each message
// here finishes them first, keeping errno, so that all messages come in
// scan order.
class scan_report {
 public:
  explicit scan_report(topic_table& topics) : topics_(topics) {}

  // A name too long for the index; the scan goes on without it.
  void too_long(std::string_view name);
  [[noreturn]] void read_error();
  // A topic that starts beyond what the index can store.
  [[noreturn]] void beyond_offsets(const char* path);

 private:
  void finish_pending();
  topic_table& topics_;
};

// Reads on to the next topic header piece that has a usable name, puts the
// name into record and returns the piece's position; -1 at the end of the
// file. A name too long for the index is reported and skipped.
std::int64_t find_topic(help_reader& reader, const char* path, topic_record& record,
                        scan_report& report);

// Enters every topic of the open file into topics, as file file_number.
void scan_help_file(help_reader& reader, const char* path, std::int32_t file_number,
                    topic_table& topics);

// The notice for a name defined again; the first definition stays.
void report_redefinition(const topic_record& record, const topic_record& first);
