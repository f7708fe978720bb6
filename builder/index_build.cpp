#include "index_build.h"

#include <algorithm>
#include <cerrno>
#include <limits>

#include "diagnostics.h"
#include "input_files.h"
#include "notices.h"
#include "write_index.h"

namespace {

// Small enough that the workers share a file of a few megabytes evenly,
// large enough that a chunk's cost of finding its first line is nothing.
constexpr std::int64_t chunk_bytes = std::int64_t{2} << 20;
// Beyond this many, workers would wait on memory more than they help.
constexpr unsigned most_workers = 64;

}  // namespace

index_build::index_build(std::span<const char* const> paths)
    : file_table_(paths.size() * slot_size),
      pool_(std::min(usable_threads(), most_workers)),
      found_(pool_.most_workers()) {
  std::unique_ptr<scan_buffer[]> buffers(new scan_buffer[pool_.most_workers()]);
  input_files inputs(paths, file_table_, chunk_bytes);
  pool_.run([&](unsigned worker) {
    // A worker that gets no buffer leaves the chunks to the others; the
    // first one reports it, as no worker could do more.
    if (worker != 0 && !buffers[worker].ready()) return;
    bool more = false;
    while (std::optional<input_chunk> chunk = inputs.next(more)) {
      if (more) pool_.add_worker();
      scan_results& mine = found_[worker];
      scan_chunk(*chunk, buffers[worker], mine);
      if (mine.stop.what != scan_stop::kind::none) inputs.stop_after(mine.stop.place.file);
      inputs.done(*chunk);
    }
  });
  buffers.reset();

  scan_stop stop = inputs.open_failure();
  for (const scan_results& part : found_) stop.keep_first(part.stop);
  order_.emplace(found_, pool_);
  write_notices(found_, order_->redefinitions(), order_->records(), stop.place);
  if (stop.what != scan_stop::kind::none) {
    errno = stop.error;
    if (stop.what == scan_stop::kind::file)
      fatal_file(paths[static_cast<std::size_t>(stop.place.file)]);
    fatal_errno();
  }
  records_ = order_->unique_records();
  std::size_t topics = 0;
  for (std::span<const topic_record> part : records_) topics += part.size();
  header_.file_count = static_cast<std::int32_t>(paths.size());
  header_.topic_count = static_cast<std::int32_t>(topics);
}

void index_build::write(std::FILE* out, bool durable) {
  write_index(out, header_, file_table_, records_, durable);
}
