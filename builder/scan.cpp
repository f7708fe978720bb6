#include "scan.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include "diagnostics.h"
#include "topic_name.h"

std::int64_t find_topic(help_reader& reader, const char* path, topic_record& record,
                        topic_table& topics) {
  piece next;
  std::string_view name;
  for (;;) {
    switch (next_topic(reader, next, name)) {
      case help_reader::result::error: {
        int error = errno;  // the notices that flush prints may change it
        topics.flush();
        errno = error;
        fatal_errno();
      }
      case help_reader::result::end_of_file: return -1;
      case help_reader::result::piece: break;
    }
    if (name.size() >= name_size) {
      topics.flush();
      std::fprintf(stderr, "\"%.*s\" is too long, ignored\n", static_cast<int>(name.size()),
                   name.data());
      continue;
    }
    if (next.offset > std::numeric_limits<std::int32_t>::max()) {
      topics.flush();
      errno = EOVERFLOW;  // the index stores positions in 32 bits
      fatal_file(path);
    }
    record.name = {};  // NUL padding: the table compares whole fields
    std::memcpy(record.name.data(), name.data(), name.size());
    return next.offset;
  }
}

void scan_help_file(help_reader& reader, const char* path, std::int32_t file_number,
                    topic_table& topics) {
  topic_record record;
  record.file_number = file_number;
  for (std::int64_t position; (position = find_topic(reader, path, record, topics)) != -1;) {
    record.offset = static_cast<std::int32_t>(position);
    topics.insert(record);
  }
  topics.flush();  // what comes next (an open failure) is reported after these
}

void report_redefinition(const topic_record& record) {
  std::string_view name = record_name(record);
  std::fprintf(stderr, "\"%.*s\" is redefined\n", static_cast<int>(name.size()), name.data());
}
