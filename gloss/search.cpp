#include "search.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <map>
#include <span>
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
// A topic's text is kept in lower case only, as it is taken; its summary
// line is copied as it is shown.
class file_search {
 public:
  file_search(const std::vector<std::string>& words, std::map<std::string, std::string>& matches)
      : words_(words), matches_(matches) {}

  // One pass over the file: the topics found by the offsets that the index
  // gives (sorted), or by name. False when the offsets do not fit the file.
  bool pass(help_reader& reader, const char* path, std::span<const topic_record> topics,
            bool by_name);

 private:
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

bool file_search::pass(help_reader& reader, const char* path, std::span<const topic_record> topics,
                       bool by_name) {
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

// The topics that lookups show, grouped by help file and in the order of
// their offsets within each, as one pass over the file meets them.
struct shown_topics {
  struct file {
    std::size_t index;  // on the path
    std::int32_t file_number;
    std::span<const topic_record> topics;
  };
  std::vector<topic_record> topics;
  std::vector<file> files;
};

// Puts the topics in the order of file slot and offset: an LSD radix sort,
// 16 bits a pass, of keys that hold both with the position of their record;
// the records are then moved once. Offsets count as unsigned: a negative
// one, which only a damaged index holds, goes last.
void sort_by_key(std::vector<topic_record>& topics, const std::vector<std::uint32_t>& slot_of,
                 std::uint32_t slots) {
  struct keyed {
    std::uint64_t key;
    std::uint32_t position;
  };
  std::vector<keyed> keys(topics.size());
  for (std::uint32_t i = 0; i < keys.size(); ++i)
    keys[i] = {std::uint64_t{slot_of[i]} << 32 | static_cast<std::uint32_t>(topics[i].offset), i};
  auto by_key = [](const keyed& a, const keyed& b) { return a.key < b.key; };
  if (std::is_sorted(keys.begin(), keys.end(), by_key)) return;
  unsigned bits = 32 + static_cast<unsigned>(std::bit_width(slots - 1));
  std::vector<keyed> spare(keys.size());
  for (unsigned shift = 0; shift < bits; shift += 16) {
    std::vector<std::size_t> start(1 << 16, 0);
    for (const keyed& k : keys) ++start[(k.key >> shift) & 0xFFFF];
    std::size_t total = 0;
    for (std::size_t& count : start) total += std::exchange(count, total);
    for (const keyed& k : keys) spare[start[(k.key >> shift) & 0xFFFF]++] = k;
    keys.swap(spare);
  }
  std::vector<topic_record> sorted;
  sorted.reserve(topics.size());
  for (const keyed& k : keys) sorted.push_back(topics[k.position]);
  topics.swap(sorted);
}

// Every file slot of every index gets a number, in path order; a record
// with a file number that names no slot is damage.
shown_topics shown_on(const std::vector<path_index>& path) {
  shown_topics shown;
  std::vector<std::uint32_t> first_slot;
  std::size_t slots = 0, most = 0;
  for (const path_index& entry : path) {
    first_slot.push_back(static_cast<std::uint32_t>(slots));
    slots += static_cast<std::size_t>(entry.index.header().file_count);
    most += static_cast<std::size_t>(entry.index.header().topic_count);
  }
  shown.topics.reserve(most);  // no more names than all indexes hold
  std::vector<std::uint32_t> slot_of;
  slot_of.reserve(most);
  std::vector<std::size_t> counts(slots, 0);
  name_merge merge(path);
  while (auto entry = merge.next()) {
    const help_index& index = path[entry->index].index;
    std::int32_t number = entry->record.file_number;
    if (number < 0 || number >= index.header().file_count)
      fatal("%s is no help index file", index.path());
    std::uint32_t slot = first_slot[entry->index] + static_cast<std::uint32_t>(number);
    shown.topics.push_back(entry->record);
    slot_of.push_back(slot);
    ++counts[slot];
  }
  sort_by_key(shown.topics, slot_of, static_cast<std::uint32_t>(slots));
  const topic_record* first = shown.topics.data();
  for (std::size_t index = 0; index < path.size(); ++index)
    for (std::int32_t number = 0; number < path[index].index.header().file_count; ++number) {
      std::size_t count = counts[first_slot[index] + static_cast<std::uint32_t>(number)];
      if (count == 0) continue;
      shown.files.push_back({index, number, std::span(first, count)});
      first += count;
    }
  return shown;
}

}  // namespace

bool search_texts(const std::vector<path_index>& path, const std::vector<std::string>& words) {
  std::vector<std::string> lowered_words;
  for (const std::string& word : words) lowered_words.push_back(lowered(word));
  shown_topics shown = shown_on(path);
  std::map<std::string, std::string> matches;
  file_search search(lowered_words, matches);
  for (const shown_topics::file& file : shown.files) {
    const path_index& entry = path[file.index];
    auto slot = entry.index.help_file(file.file_number);
    if (!slot) fatal("%s is no help index file", entry.index.path());
    std::string help_path = entry.help_file(slot->data());
    help_reader reader;
    open_help_text(reader, help_path.c_str());
    if (!search.pass(reader, help_path.c_str(), file.topics, false)) {
      warn("%s has changed since it was indexed", help_path.c_str());
      search.pass(reader, help_path.c_str(), file.topics, true);
    }
  }
  for (const auto& [name, summary] : matches)
    if (std::printf("%s - %s\n", name.c_str(), summary.c_str()) < 0) fatal_errno();
  return !matches.empty();
}
