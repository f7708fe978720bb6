#include "search.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string_view>
#include <unordered_map>

#include "diagnostics.h"
#include "help_reader.h"
#include "name_merge.h"
#include "topic_display.h"
#include "topic_name.h"

namespace {

constexpr std::size_t summary_bytes = 72;

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

void append_lower(std::string& out, std::string_view text) {
  for (char c : text) out += lower(c);
}

bool has_text(std::string_view piece) {
  return piece.find_first_not_of(" \t\n") != std::string_view::npos;
}

// The topics of one help file that lookups show, and what the search found.
class file_search {
 public:
  file_search(const std::vector<std::string>& words, std::map<std::string, std::string>& matches)
      : words_(words), matches_(matches) {}

  // One pass over the file: the topics found by the offsets that the index
  // gives (sorted), or by name. False when the offsets do not fit the file.
  bool pass(help_reader& reader, const char* path, const std::vector<topic_record>& topics,
            bool by_name);

 private:
  void begin(std::string_view name, const piece& header);
  void take(std::string_view piece);
  void end();

  const std::vector<std::string>& words_;
  std::map<std::string, std::string>& matches_;
  std::string name_;  // of the topic being read; empty between topics
  std::string text_;  // its text so far, in lower case
  std::string summary_;
  bool have_summary_ = false;
  topic_rules rules_;
  bool ended_ = true;
};

void file_search::begin(std::string_view name, const piece& header) {
  end();
  name_ = name;
  text_.clear();
  append_lower(text_, shown_header(header.text));
  summary_.clear();
  have_summary_ = false;
  rules_ = topic_rules();
  ended_ = false;
}

void file_search::take(std::string_view piece) {
  if (ended_) return;
  switch (rules_.next(piece)) {
    case topic_rules::step::end: end(); return;
    case topic_rules::step::skip: return;
    case topic_rules::step::show: break;
  }
  std::string_view shown = shown_piece(piece);
  append_lower(text_, shown);
  if (!have_summary_ && has_text(shown)) {
    std::string_view line = shown.substr(0, shown.find('\n'));
    summary_ = line.substr(0, summary_bytes);
    have_summary_ = true;
  }
}

void file_search::end() {
  if (ended_) return;
  ended_ = true;
  for (const std::string& word : words_)
    if (text_.find(word) == std::string::npos) return;
  matches_[name_] = summary_;
}

bool file_search::pass(help_reader& reader, const char* path,
                       const std::vector<topic_record>& topics, bool by_name) {
  std::unordered_map<std::string_view, bool> unseen;
  if (by_name)
    for (const topic_record& topic : topics) unseen.emplace(record_name(topic), true);
  std::size_t next = 0;  // by offset: the topic whose header comes next
  ended_ = true;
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
    std::string_view name = topic_name(current.text);
    if (by_name) {
      auto wanted = unseen.find(name);
      if (wanted != unseen.end() && wanted->second) {
        wanted->second = false;
        begin(name, current);
      }
      continue;
    }
    if (next < topics.size() && topics[next].offset < current.offset) return false;
    if (next < topics.size() && topics[next].offset == current.offset) {
      if (record_name(topics[next]) != name) return false;
      begin(name, current);
      ++next;
    }
  }
}

}  // namespace

bool search_texts(const std::vector<path_index>& path, const std::vector<std::string>& words) {
  std::vector<std::string> lowered;
  for (const std::string& word : words) {
    lowered.emplace_back();
    append_lower(lowered.back(), word);
  }
  // The topics each help file shows, by index and file number.
  std::map<std::pair<std::size_t, std::int32_t>, std::vector<topic_record>> files;
  name_merge merge(path);
  while (auto entry = merge.next())
    files[{entry->index, entry->record.file_number}].push_back(entry->record);

  std::map<std::string, std::string> matches;
  file_search search(lowered, matches);
  for (auto& [where, topics] : files) {
    const path_index& entry = path[where.first];
    auto slot = entry.index.help_file(where.second);
    if (!slot) fatal("%s is no help index file", entry.index.path());
    std::string help_path = entry.help_file(slot->data());
    auto by_offset = [](const topic_record& a, const topic_record& b) {
      return a.offset < b.offset;
    };
    if (!std::is_sorted(topics.begin(), topics.end(), by_offset))
      std::sort(topics.begin(), topics.end(), by_offset);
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
