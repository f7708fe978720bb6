#include "index_build.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "chunk_scan.h"
#include "diagnostics.h"
#include "input_files.h"
#include "name_table.h"
#include "notices.h"
#include "topic_batches.h"
#include "write_index.h"

namespace {

// Small enough that the workers share a file of a few megabytes evenly,
// large enough that a chunk's cost of finding its first line is nothing.
constexpr std::int64_t chunk_bytes = std::int64_t{2} << 20;
// Beyond this many, workers would wait on memory more than they help.
constexpr unsigned most_workers = 64;

// The size of the inputs, for the table of names: the most there is when
// one is not a regular file (a pipe), none for one that is not there.
std::uint64_t input_bytes(std::span<const char* const> paths) {
  std::uint64_t total = 0;
  for (const char* path : paths) {
    struct stat status;
    if (::stat(path, &status) != 0) continue;
    if (!S_ISREG(status.st_mode)) return std::numeric_limits<std::uint64_t>::max();
    total += static_cast<std::uint64_t>(status.st_size);
  }
  return total;
}

}  // namespace

index_build::index_build(std::span<const char* const> paths)
    : file_table_(paths.size() * slot_size), pool_(std::min(usable_threads(), most_workers)) {
  std::unique_ptr<scan_buffer[]> buffers(new scan_buffer[pool_.most_workers()]);
  input_files inputs(paths, file_table_, chunk_bytes);
  name_table names(pool_.most_workers(), input_bytes(paths));
  notice_queue notices;
  pool_.run([&](unsigned worker) {
    // A worker that gets no buffer leaves the chunks to the others; the
    // first one reports it, as no worker could do more.
    if (worker != 0 && !buffers[worker].ready()) return;
    topic_batches mine(names, notices);
    bool more = false;
    while (std::optional<input_chunk> chunk = inputs.next(more)) {
      if (more) pool_.add_worker();
      notices.wait_for_room(chunk->number);
      scan_stop stop;
      mine.begin(chunk->number, chunk->file);
      scan_chunk(*chunk, buffers[worker], mine, stop);
      mine.finish(stop);
      if (stop.what != scan_stop::kind::none) inputs.stop_after(stop.place.file);
      inputs.done(*chunk);
    }
  });
  buffers.reset();

  scan_stop stop = notices.finish();
  if (stop.what == scan_stop::kind::none) stop = inputs.open_failure();
  if (stop.what != scan_stop::kind::none) {
    errno = stop.error;
    if (stop.what == scan_stop::kind::file)
      fatal_file(paths[static_cast<std::size_t>(stop.place.file)]);
    fatal_errno();
  }
  order_.emplace(names.parts(), pool_);
  records_ = order_->index_records();
  std::size_t topics = 0;
  for (std::span<const topic_record> part : records_) topics += part.size();
  header_.file_count = static_cast<std::int32_t>(paths.size());
  header_.topic_count = static_cast<std::int32_t>(topics);
}

void index_build::write(std::FILE* out, bool durable) {
  write_index(out, header_, file_table_, records_, durable);
}
