// Finding the topics of one help text file and entering them in the table.
#pragma once

#include <cstdint>

#include "help_reader.h"
#include "topic_table.h"

// Reads on to the next topic header piece that has a usable name, puts the
// name into record and returns the piece's position; -1 at the end of the
// file. A name too long for the index is reported and skipped. The inserts
// still pending in topics are finished before anything is reported, so
// that all messages come in scan order.
std::int64_t find_topic(help_reader& reader, const char* path, topic_record& record,
                        topic_table& topics);

// Enters every topic of the open file into topics, as file file_number.
void scan_help_file(help_reader& reader, const char* path, std::int32_t file_number,
                    topic_table& topics);

// The notice for a name defined again; the first definition stays.
void report_redefinition(const topic_record& record);
