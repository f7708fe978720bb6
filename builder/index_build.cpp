#include "index_build.h"

#include <cerrno>
#include <cstring>

#include "diagnostics.h"
#include "help_reader.h"
#include "scan.h"
#include "write_index.h"

namespace {

void copy_into_slot(const char* path, std::byte* slot) {
  std::size_t length = std::strlen(path);
  if (length >= slot_size) {
    errno = ENAMETOOLONG;  // the slot holds 255 characters and a NUL
    fatal_file(path);
  }
  std::memcpy(slot, path, length);
}

}  // namespace

index_build::index_build(std::span<const char* const> paths)
    : file_table_(paths.size() * slot_size), topics_(report_redefinition) {
  for (std::size_t i = 0; i < paths.size(); ++i) {
    copy_into_slot(paths[i], &file_table_[i * slot_size]);
    help_reader reader;
    if (!reader.open(paths[i])) fatal_file(paths[i]);
    scan_help_file(reader, paths[i], header_.file_count, topics_);
    ++header_.file_count;
  }
  header_.topic_count = static_cast<std::int32_t>(topics_.size());
}

void index_build::write(std::FILE* out) { write_index(out, header_, file_table_, topics_); }
