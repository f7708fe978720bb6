#include "list_topics.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <span>

#include "diagnostics.h"

namespace {

void print_line(std::string_view name) {
  if (std::fwrite(name.data(), 1, name.size(), stdout) != name.size() || std::putchar('\n') == EOF)
    fatal_errno();
}

}  // namespace

// Names are read in batches: one read for each, not one for every name.
void list_topics(const help_index& index, std::string_view prefix) {
  constexpr std::int32_t batch_records = 1024;
  std::array<topic_record, batch_records> batch;
  std::int32_t topics = index.header().topic_count;
  for (std::int32_t first = first_not_below(index, prefix).position; first < topics;
       first += batch_records) {
    auto count = static_cast<std::size_t>(std::min(batch_records, topics - first));
    index.records(first, std::span(batch).first(count));
    for (const topic_record& record : std::span(batch).first(count)) {
      std::string_view name = record_name(record);
      if (!name.starts_with(prefix)) return;
      print_line(name);
    }
  }
}
