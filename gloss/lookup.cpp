#include "lookup.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <set>
#include <string_view>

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

void say_no_help(const std::vector<path_index>& indexes, const std::string& word) {
  // What was shown before comes first on a terminal; a reader who has quit
  // the pager ends the run here.
  if (std::fflush(stdout) != 0) fatal_errno();
  std::fprintf(stderr, "No help for %s available.\n", word.c_str());
  std::vector<std::string> best = suggest_names(indexes, word);
  if (best.empty()) return;
  std::string line = "Did you mean: ";
  for (std::size_t i = 0; i < best.size(); ++i) line += (i > 0 ? ", " : "") + best[i];
  std::fprintf(stderr, "%s?\n", line.c_str());
}

// Hands show the topics found for each word in turn; a word without one
// gets the no-help lines instead.
template <typename Show>
void for_each_found(const std::vector<path_index>& indexes, const std::vector<std::string>& words,
                    const found_words& found, Show show) {
  for (std::size_t w = 0; w < words.size(); ++w) {
    if (found.topics[w].empty())
      say_no_help(indexes, words[w]);
    else
      show(found.topics[w]);
  }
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
  changed_files changed(all_names);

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

void show_found(const std::vector<path_index>& indexes, const std::vector<std::string>& words,
                const found_words& found) {
  for_each_found(indexes, words, found, [](const std::vector<found_topic>& topics) {
    // With -a, a word that several indexes show gets each topic under the
    // index it came from, as head(1) names its files.
    bool several = std::any_of(topics.begin(), topics.end(), [&](const found_topic& topic) {
      return topic.index != topics.front().index;
    });
    for (const found_topic& topic : topics) {
      if (several && std::printf("==> %s <==\n", topic.index->path->c_str()) < 0) fatal_errno();
      help_reader reader;
      open_help_text(reader, topic.help_file.c_str());
      piece header;
      // Only a help file that changes again while it is read can fail this.
      if (header_at(reader, topic.help_file.c_str(), topic.name, topic.header_offset, header))
        print_topic(reader, topic.help_file.c_str(), header);
    }
  });
}

void print_found_places(const std::vector<path_index>& indexes,
                        const std::vector<std::string>& words, const found_words& found) {
  for_each_found(indexes, words, found, [](const std::vector<found_topic>& topics) {
    const found_topic& topic = topics.front();
    long line = line_of(topic.help_file, topic.header_offset);
    if (std::printf("%s:%ld\n", topic.help_file.c_str(), line) < 0) fatal_errno();
  });
}
