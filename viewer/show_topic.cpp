/*
 * Looks a word up in the index, opens the help file at the recorded offset and prints the topic; a
 * word without a record, or whose topic does not open, gets the "No help" line.
 */
#include "show_topic.h"

#include <cstdio>

#include "diagnostics.h"
#include "help_reader.h"
#include "topic_display.h"

namespace {

void no_help(const char* word) {
  // A negative result means the write failed, which ends the run.
  if (std::printf("No help for %s available.\n", word) < 0) fatal_errno();
}

}  // namespace

void show_topic(const help_index& index, const char* word, changed_files& changed) {
  std::optional<topic_record> record = find_record(index, word);
  if (!record) return no_help(word);
  help_index::path_slot slot = index.stored_path_or_fatal(record->file_number);
  const char* path = slot.data();

  help_reader reader;
  std::optional<piece> header =
      open_topic(reader, path, record_name(*record), record->offset, changed);
  if (!header) return no_help(word);
  print_topic(reader, path, *header);
}
