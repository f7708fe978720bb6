#include "search.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "diagnostics.h"
#include "help_reader.h"
#include "shown_topics.h"
#include "suggest.h"
#include "topic_display.h"
#include "topic_name.h"
#include "word_scan.h"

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
// A topic's text is kept in lower case only, as it is taken; its summary
// line is copied as it is shown.
class file_search {
 public:
  file_search(const std::vector<std::string>& words, std::map<std::string, std::string>& matches)
      : words_(words), matches_(matches) {}

  // Reads only the topics whose raw bytes hold scan_word, one of the words
  // (none when it is empty), where the index places them. False, having
  // found nothing, when the raw bytes cannot tell which those are.
  bool quick_pass(help_reader& reader, const char* path, const placed_topics& topics,
                  std::string_view scan_word);

  // One pass over the file: the topics found by the offsets that the index
  // gives, or by name. False when the offsets do not fit the file.
  bool pass(help_reader& reader, const char* path, const placed_topics& topics, bool by_name);

 private:
  void read_topic(help_reader& reader, const char* path, const topic_record& topic);
  void begin(const topic_record& topic, const piece& header);
  void take(std::string_view piece);
  void append(std::string_view shown);
  void end();

  const std::vector<std::string>& words_;
  std::map<std::string, std::string>& matches_;
  const topic_record* topic_ = nullptr;       // the topic being read; null between topics
  std::string lowered_;                       // its text so far, in lower case
  enum class summary { none, open, closed };  // its first line with text
  summary summary_ = summary::none;
  std::string summary_text_;
  topic_rules rules_;
};

void file_search::begin(const topic_record& topic, const piece& header) {
  end();
  topic_ = &topic;
  lowered_.clear();
  summary_ = summary::none;
  summary_text_.clear();
  rules_ = topic_rules();
  append(shown_header(header.text));
}

void file_search::take(std::string_view piece) {
  if (topic_ == nullptr) return;
  switch (rules_.next(piece)) {
    case topic_rules::step::end: end(); return;
    case topic_rules::step::skip: return;
    case topic_rules::step::show: break;
  }
  std::string_view shown = shown_piece(piece);
  if (summary_ == summary::none && has_text(shown)) summary_ = summary::open;
  if (summary_ == summary::open) {
    // A line goes on into the next piece when this one ends without a
    // newline: it was 127 characters long, or cut at a NUL.
    std::string_view line = shown.substr(0, shown.find('\n'));
    line = line.substr(0, summary_bytes - summary_text_.size());
    summary_text_.append(line);
    if (line.size() < shown.size() || summary_text_.size() == summary_bytes)
      summary_ = summary::closed;
  }
  append(shown);
}

void file_search::append(std::string_view shown) {
  std::size_t at = lowered_.size();
  lowered_.append(shown);
  std::transform(lowered_.begin() + static_cast<std::ptrdiff_t>(at), lowered_.end(),
                 lowered_.begin() + static_cast<std::ptrdiff_t>(at), ascii_lower);
}

void file_search::end() {
  if (topic_ == nullptr) return;
  bool all = std::all_of(words_.begin(), words_.end(), [&](const std::string& word) {
    return lowered_.find(word) != std::string::npos;
  });
  if (all) matches_[std::string(record_name(*topic_))] = summary_text_;
  topic_ = nullptr;
}

void file_search::read_topic(help_reader& reader, const char* path, const topic_record& topic) {
  piece current;
  if (!header_at(reader, path, topic.offset, record_name(topic), current)) return;
  begin(topic, current);
  while (topic_ != nullptr && read_piece(reader, path, current) && !is_topic_header(current.text))
    take(current.text);
  end();
}

bool file_search::quick_pass(help_reader& reader, const char* path, const placed_topics& topics,
                             std::string_view scan_word) {
  if (scan_word.empty()) return false;
  std::vector<std::size_t> holding;
  switch (scan_help_file(reader, topics, scan_word, holding)) {
    case scan_result::error: fatal_file(path);
    case scan_result::cannot_tell: return false;
    case scan_result::done: break;
  }
  for (std::size_t topic : holding) read_topic(reader, path, topics[topic]);
  return true;
}

bool file_search::pass(help_reader& reader, const char* path, const placed_topics& topics,
                       bool by_name) {
  std::unordered_map<std::string_view, const topic_record*> unseen;
  if (by_name)
    for (std::size_t i = 0; i < topics.size(); ++i)
      unseen.emplace(record_name(topics[i]), &topics[i]);
  std::size_t next = 0;  // by offset: the topic whose header comes next
  topic_ = nullptr;
  if (!reader.seek(0)) fatal_file(path);
  piece current;
  while (read_piece(reader, path, current)) {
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
  end();
  return by_name || next == topics.size();
}

}  // namespace

bool search_texts(const std::vector<path_index>& path, const std::vector<std::string>& words) {
  std::vector<std::string> lowered_words;
  for (const std::string& word : words) lowered_words.push_back(lowered(word));
  // The longest word is likely the rarest: its matches in the raw bytes
  // pick the topics to read.
  std::string_view scan_word;
  for (const std::string& word : lowered_words) {
    if (word.find_first_of("\r\n") != std::string::npos) {
      scan_word = {};
      break;
    }
    if (word.size() > scan_word.size()) scan_word = word;
  }
  shown_topics shown = shown_on(path);
  std::map<std::string, std::string> matches;
  file_search search(lowered_words, matches);
  for (const shown_topics::file& file : shown.files) {
    const path_index& entry = path[file.index];
    // The name merge has passed over the records whose help file is bad.
    const std::string& help_path = *entry.help_file_at(file.file_number);
    help_reader reader;
    open_help_text(reader, help_path.c_str());
    placed_topics topics = shown.placed(file);
    if (!search.quick_pass(reader, help_path.c_str(), topics, scan_word) &&
        !search.pass(reader, help_path.c_str(), topics, false)) {
      warn("%s has changed since it was indexed", help_path.c_str());
      search.pass(reader, help_path.c_str(), topics, true);
    }
  }
  for (const auto& [name, summary] : matches)
    if (std::printf("%s - %s\n", name.c_str(), summary.c_str()) < 0) fatal_errno();
  return !matches.empty();
}
