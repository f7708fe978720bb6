#include "lookup.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <set>
#include <string_view>
#include <utility>

#include "ascii_case.h"
#include "changed_files.h"
#include "diagnostics.h"
#include "file_descriptor.h"
#include "help_reader.h"
#include "name_merge.h"
#include "suggest.h"
#include "topic_display.h"

namespace {

// A topic where one index places it.
struct placed_topic {
  const path_index* index;
  topic_record record;
};

// The indexes that have name, in path order.
std::vector<placed_topic> places_of(const std::vector<path_index>& indexes, std::string_view name) {
  std::vector<placed_topic> places;
  for (const path_index& entry : indexes)
    if (auto record = find_record(entry.index, name)) places.push_back({&entry, *record});
  return places;
}

// The names that a word asks for: itself, or with -i every name equal to it
// but for ASCII case, in name order.
std::vector<std::string> names_for(const std::vector<path_index>& indexes, const std::string& word,
                                   bool ignore_case) {
  if (!ignore_case) return {word};
  std::vector<std::string> names;
  name_merge merge(indexes);
  while (auto entry = merge.next()) {
    std::string_view name = record_name(*entry->record);
    if (equal_ignoring_case(name, word)) names.emplace_back(name);
  }
  return names;
}

// Where the help file that the topic lies in opens now, and its header
// there; nothing when the file no longer defines it.
struct opened_topic {
  std::string help_file;
  help_reader reader;
  piece header;
};

// An index whose record or help file is bad has nothing there (see
// help_file_of): the lookup goes on with the next one.
bool open_placed_topic(const placed_topic& topic, changed_files& changed, opened_topic& out) {
  const std::string* help_file = topic.index->help_file_of(topic.record);
  if (help_file == nullptr) return false;
  out.help_file = *help_file;
  auto header = open_topic(out.reader, out.help_file.c_str(), record_name(topic.record),
                           topic.record.offset, changed);
  if (!header) return false;
  out.header = *header;
  return true;
}

}  // namespace

std::vector<std::string> suggest_names(const std::vector<path_index>& indexes,
                                       const std::string& word) {
  suggestions offer(word);
  name_merge merge(indexes);
  while (auto entry = merge.next()) offer.consider(record_name(*entry->record));
  return offer.best();
}

long line_of(const std::string& path, std::int64_t offset) {
  file_descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.is_open()) fatal_file(path.c_str());
  int fd = file.get();
  long line = 1;
  char buffer[1 << 16];
  for (std::int64_t left = offset; left > 0;) {
    ssize_t got =
        ::read(fd, buffer, static_cast<std::size_t>(std::min<std::int64_t>(left, sizeof buffer)));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) fatal_file(path.c_str());
    if (got == 0) break;
    line += std::count(buffer, buffer + got, '\n');
    left -= got;
  }
  return line;
}

bool found_words::all_found() const {
  return std::none_of(topics.begin(), topics.end(),
                      [](const auto& of_word) { return of_word.empty(); });
}

found_words find_words(const std::vector<path_index>& indexes,
                       const std::vector<std::string>& words, const lookup_options& options) {
  // Every name first, so that a changed help file is read through once for
  // all of them.
  std::vector<std::vector<std::string>> names;
  std::vector<std::string_view> all_names;
  for (const std::string& word : words)
    names.push_back(names_for(indexes, word, options.ignore_case));
  for (const auto& of_word : names)
    all_names.insert(all_names.end(), of_word.begin(), of_word.end());
  changed_files changed(std::move(all_names));

  found_words found;
  for (const auto& of_word : names) {
    std::vector<found_topic>& topics = found.topics.emplace_back();
    for (const std::string& name : of_word) {
      // The first index whose help file still defines the name, or each.
      for (const placed_topic& topic : places_of(indexes, name)) {
        opened_topic opened;
        if (!open_placed_topic(topic, changed, opened)) continue;
        topics.push_back({topic.index, std::move(opened.help_file), name, opened.header.offset});
        if (!options.every_index) break;
      }
    }
  }
  return found;
}
