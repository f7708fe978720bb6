#include "search.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "diagnostics.h"
#include "help_reader.h"
#include "name_merge.h"
#include "suggest.h"
#include "topic_display.h"
#include "topic_name.h"

namespace {

constexpr std::size_t summary_bytes = 72;

std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), ascii_lower);
  return out;
}

bool has_text(std::string_view piece) {
  return piece.find_first_not_of(" \t\n") != std::string_view::npos;
}

// The topics of one help file that lookups show, and what the search found.
// A topic's text is kept as it is shown and put in lower case only at its
// end, in one go.
class file_search {
 public:
  file_search(const std::vector<std::string>& words, std::map<std::string, std::string>& matches)
      : words_(words), matches_(matches) {}

  // One pass over the file: the topics found by the offsets that the index
  // gives (sorted), or by name. False when the offsets do not fit the file.
  bool pass(help_reader& reader, const char* path, const std::vector<topic_record>& topics,
            bool by_name);

 private:
  void begin(const topic_record& topic, const piece& header);
  void take(std::string_view piece);
  void end();

  const std::vector<std::string>& words_;
  std::map<std::string, std::string>& matches_;
  const topic_record* topic_ = nullptr;  // the topic being read; null between topics
  std::string text_;                     // its text so far
  std::size_t summary_at_ = std::string::npos;
  std::size_t summary_length_ = 0;
  std::string lowered_;
  topic_rules rules_;
};

void file_search::begin(const topic_record& topic, const piece& header) {
  end();
  topic_ = &topic;
  text_.assign(shown_header(header.text));
  summary_at_ = std::string::npos;
  rules_ = topic_rules();
}

void file_search::take(std::string_view piece) {
  if (topic_ == nullptr) return;
  switch (rules_.next(piece)) {
    case topic_rules::step::end: end(); return;
    case topic_rules::step::skip: return;
    case topic_rules::step::show: break;
  }
  std::string_view shown = shown_piece(piece);
  if (summary_at_ == std::string::npos && has_text(shown)) {
    summary_at_ = text_.size();
    summary_length_ = std::min(shown.find('\n'), summary_bytes);
  }
  text_.append(shown);
}

void file_search::end() {
  if (topic_ == nullptr) return;
  lowered_.resize(text_.size());
  std::transform(text_.begin(), text_.end(), lowered_.begin(), ascii_lower);
  bool all = std::all_of(words_.begin(), words_.end(), [&](const std::string& word) {
    return lowered_.find(word) != std::string::npos;
  });
  if (all) {
    std::string summary;
    if (summary_at_ != std::string::npos) summary = text_.substr(summary_at_, summary_length_);
    matches_[std::string(record_name(*topic_))] = summary;
  }
  topic_ = nullptr;
}

bool file_search::pass(help_reader& reader, const char* path,
                       const std::vector<topic_record>& topics, bool by_name) {
  std::unordered_map<std::string_view, const topic_record*> unseen;
  if (by_name)
    for (const topic_record& topic : topics) unseen.emplace(record_name(topic), &topic);
  std::size_t next = 0;  // by offset: the topic whose header comes next
  topic_ = nullptr;
  if (!reader.seek(0)) fatal_file(path);
  piece current;
  for (;;) {
    switch (reader.next(current)) {
      case help_reader::result::error: fatal_file(path);
      case help_reader::result::end_of_file: end(); return by_name || next == topics.size();
      case help_reader::result::piece: break;
    }
    if (!is_topic_header(current.text)) {
      take(current.text);
      continue;
    }
    end();  // a topic's own text ends before the next header piece
    if (by_name) {
      auto wanted = unseen.find(topic_name(current.text));
      if (wanted != unseen.end()) {
        begin(*wanted->second, current);
        unseen.erase(wanted);
      }
      continue;
    }
    if (next < topics.size() && topics[next].offset < current.offset) return false;
    if (next < topics.size() && topics[next].offset == current.offset) {
      if (record_name(topics[next]) != topic_name(current.text)) return false;
      begin(topics[next++], current);
    }
  }
}

// Sorts by offset: a radix sort on keys of offset and position, in two
// passes of 16 bits (offsets are not negative), then the records moved once.
void sort_by_offset(std::vector<topic_record>& topics) {
  auto by_offset = [](const topic_record& a, const topic_record& b) { return a.offset < b.offset; };
  if (std::is_sorted(topics.begin(), topics.end(), by_offset)) return;
  std::vector<std::uint64_t> keys(topics.size()), spare(topics.size());
  for (std::size_t i = 0; i < topics.size(); ++i)
    keys[i] = static_cast<std::uint64_t>(static_cast<std::uint32_t>(topics[i].offset)) << 32 | i;
  for (unsigned shift : {32u, 48u}) {
    std::vector<std::size_t> start(1 << 16, 0);
    for (std::uint64_t key : keys) ++start[(key >> shift) & 0xFFFF];
    std::size_t total = 0;
    for (std::size_t& count : start) total += std::exchange(count, total);
    for (std::uint64_t key : keys) spare[start[(key >> shift) & 0xFFFF]++] = key;
    keys.swap(spare);
  }
  std::vector<topic_record> sorted(topics.size());
  for (std::size_t i = 0; i < keys.size(); ++i) sorted[i] = topics[keys[i] & 0xFFFFFFFF];
  topics.swap(sorted);
}

}  // namespace

bool search_texts(const std::vector<path_index>& path, const std::vector<std::string>& words) {
  std::vector<std::string> lowered_words;
  for (const std::string& word : words) lowered_words.push_back(lowered(word));
  // The topics each help file shows, by index and file number. Names come
  // in name order, mostly from one file after the other.
  std::map<std::pair<std::size_t, std::int32_t>, std::vector<topic_record>> files;
  std::vector<topic_record>* last = nullptr;
  std::pair<std::size_t, std::int32_t> last_file{SIZE_MAX, 0};
  name_merge merge(path);
  while (auto entry = merge.next()) {
    std::pair<std::size_t, std::int32_t> file{entry->index, entry->record.file_number};
    if (last == nullptr || file != last_file) {
      last = &files[file];
      last_file = file;
    }
    last->push_back(entry->record);
  }

  std::map<std::string, std::string> matches;
  file_search search(lowered_words, matches);
  for (auto& [where, topics] : files) {
    const path_index& entry = path[where.first];
    auto slot = entry.index.help_file(where.second);
    if (!slot) fatal("%s is no help index file", entry.index.path());
    std::string help_path = entry.help_file(slot->data());
    sort_by_offset(topics);
    help_reader reader;
    open_help_text(reader, help_path.c_str());
    if (!search.pass(reader, help_path.c_str(), topics, false)) {
      warn("%s has changed since it was indexed", help_path.c_str());
      search.pass(reader, help_path.c_str(), topics, true);
    }
  }
  for (const auto& [name, summary] : matches)
    if (std::printf("%s - %s\n", name.c_str(), summary.c_str()) < 0) fatal_errno();
  return !matches.empty();
}
