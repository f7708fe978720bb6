// The queries and the iterator that gives what they found.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "help_reader.h"
#include "library.h"
#include "lookup.h"
#include "name_merge.h"
#include "search.h"
#include "topic_display.h"
#include "topic_name.h"

struct gloss_iter {
  explicit gloss_iter(const gloss& owner) : owner(owner) {}

  const gloss& owner;

  // A lookup's topics, whose text is read when each is reached.
  std::vector<found_topic> topics;
  // Or names alone: those of a suggestion, or a name merge from a prefix.
  std::vector<std::string> names;
  std::unique_ptr<name_merge> merge;
  std::string prefix;
  std::optional<gloss_topic> pending;  // a name the query has read already
  std::size_t next = 0;
  bool lines = false;  // GLOSS_LINES

  // Or the records, or the file tables, of the indexes one by one.
  enum class walk : std::uint8_t { none, records, files, indexes } walking = walk::none;
  std::size_t walked = 0;                 // the index walked now
  std::unique_ptr<record_cursor> cursor;  // through its records
  std::int32_t next_file = 0;             // or its file table
  // Its help files by file number, read when a record first names one.
  struct stored_file {
    bool read = false;
    std::optional<std::string> path;  // none: no slot, or a slot without a path
  };
  std::vector<stored_file> stored;
  std::string help_file;
  // The records walk hands out topics made ready a batch at a time, in a
  // call that may fail, from the next records of the index walked now.
  // Their names stand where the cursor's batch holds them, NUL-padded, or,
  // from a damaged field without a NUL, copied with one.
  struct ready_record {
    const char* name;
    const char* help_file;
  };
  std::vector<ready_record> ready;
  std::size_t handed = 0;             // of ready
  const char* ready_index = nullptr;  // whose records they are
  std::deque<std::array<char, name_size + 1>> copied_names;
  const topic_record* held = nullptr;  // in the cursor's batch, the first of the next batch
  bool walked_out = false;             // the index walked now gave its last records

  // Or a search's summaries, a wave at a time.
  std::unique_ptr<text_search> search;
  found_wave wave;
  std::size_t in_wave = 0;
  bool marked = false;  // GLOSS_MARKS
  // The matches in the last topic's summary: start, length, start, ...
  // (each at least a byte of the line).
  std::array<std::size_t, 2 * summary_bytes> mark_places{};
  const std::size_t* marks = nullptr;
  std::size_t mark_count = 0;

  // What the last topic given points into.
  std::string name;
  std::string text;
};

namespace {

constexpr unsigned lookup_flags = GLOSS_ICASE | GLOSS_ALL | GLOSS_LINES;

// The text and line of a topic that a lookup found, read now.
int give_found(gloss_iter& it, const found_topic& found, gloss_topic& topic) {
  help_reader reader;
  const char* path = found.help_file.c_str();
  open_help_text(reader, path);
  piece header;
  it.name = found.name;
  if (it.name.empty()) {  // a search's topic: the name is in its header
    if (!reader.seek(found.header_offset)) fatal_file(path);
    if (read_piece(reader, path, header)) it.name = topic_name(header.text);
  }
  // Only a help file that changes again after the query fails this.
  if (!header_at(reader, path, it.name, found.header_offset, header))
    fatal("%s has changed while it was read", path);
  it.text.clear();
  for_each_shown(reader, path, header, [&](std::string_view shown) { it.text.append(shown); });
  topic = {.name = it.name.c_str(),
           .index = found.index->path->c_str(),
           .help_file = path,
           .line = it.lines ? line_of(found.help_file, found.header_offset) : 0,
           .text = it.text.data(),
           .length = it.text.size()};
  return GLOSS_OK;
}

// The next line of the wave a search gave last, which must hold one.
void give_line(gloss_iter& it, gloss_topic& topic) {
  // The texts were written on other CPUs, in the order of the files, not
  // of the lines: fetched well ahead of their use, both cache lines that
  // a name and its summary may take.
  constexpr std::size_t ahead = 24;
  if (it.in_wave + ahead < it.wave.lines.size()) {
    const char* later = it.wave.name(it.wave.lines[it.in_wave + ahead]);
    __builtin_prefetch(later);
    __builtin_prefetch(later + 64);
  }
  const found_wave::line& line = it.wave.lines[it.in_wave++];
  it.marks = nullptr;
  it.mark_count = 0;
  if (line.marks_count > 0) {
    const std::uint8_t* places = it.wave.marks(line);
    for (std::size_t m = 0; m < 2 * std::size_t{line.marks_count}; ++m)
      it.mark_places[m] = places[m];
    it.marks = it.mark_places.data();
    it.mark_count = line.marks_count;
  }
  const found_wave::help_file& file = it.wave.file(line);
  topic = {.name = it.wave.name(line),
           .index = it.owner.path[file.index].path->c_str(),
           .help_file = file.path->c_str(),
           .line = it.lines ? line_of(*file.path, line.header) : 0,
           .text = it.wave.summary(line),
           .length = line.summary_length};
}

// The next summary of a search, the next wave made when one is used up.
int give_summary(gloss_iter& it, gloss_topic& topic) {
  it.marks = nullptr;
  it.mark_count = 0;
  if (it.in_wave == it.wave.lines.size()) {
    if (!it.search->next_wave(it.marked, it.wave)) {
      it.search.reset();
      it.wave = {};
      return GLOSS_NOT_FOUND;
    }
    it.in_wave = 0;
  }
  give_line(it, topic);
  return GLOSS_OK;
}

int give_merged(gloss_iter& it, gloss_topic& topic) {
  const name_merge::entry* entry = it.merge->next();
  if (entry == nullptr) return GLOSS_NOT_FOUND;
  std::string_view name = record_name(*entry->record);
  if (!name.starts_with(it.prefix)) {
    it.merge.reset();
    return GLOSS_NOT_FOUND;
  }
  const path_index& index = it.owner.path[entry->index];
  it.name.assign(name);
  // The merge gives only names whose help file resolves.
  topic = {.name = it.name.c_str(),
           .index = index.path->c_str(),
           .help_file = index.help_file_of(*entry->record)->c_str(),
           .line = 0,
           .text = nullptr,
           .length = 0};
  return GLOSS_OK;
}

// The help file a record names, as its index stores it: read once a walk.
const char* stored_help_file(gloss_iter& it, const path_index& index, std::int32_t number) {
  if (!index.index.names_a_slot(number)) return nullptr;
  gloss_iter::stored_file& file = it.stored[static_cast<std::size_t>(number)];
  if (!file.read) {
    if (auto slot = index.index.stored_path(number)) file.path.emplace(slot->data());
    file.read = true;
  }
  return file.path ? file.path->c_str() : nullptr;
}

// Adds the records of the index walked now to it.ready, up to the end of
// the cursor's batch (the next read is for the call that reaches it);
// false when the index has no more records with the prefix. A help file
// read for the first time is read for the first record of a batch alone:
// when that read fails, it fails the call of that record.
bool ready_from_index(gloss_iter& it, const path_index& entry) {
  for (;;) {
    const topic_record* record = it.held != nullptr ? it.held : it.cursor->next();
    it.held = nullptr;
    if (record == nullptr || (!it.prefix.empty() && !record_name(*record).starts_with(it.prefix)))
      return false;
    const std::int32_t number = record->file_number;
    if (entry.index.names_a_slot(number) && !it.stored[static_cast<std::size_t>(number)].read &&
        !it.ready.empty()) {
      it.held = record;
      return true;
    }
    const char* help_file = stored_help_file(it, entry, number);
    const char* name = record->name.data();
    if (record->name.back() != '\0') {
      std::array<char, name_size + 1>& copy = it.copied_names.emplace_back();
      *std::copy(record->name.begin(), record->name.end(), copy.begin()) = '\0';
      name = copy.data();
    }
    it.ready.push_back({name, help_file});
    if (!it.cursor->buffered()) return true;
  }
}

// Makes the next batch of the records walk ready; false after the last.
bool make_ready(gloss_iter& it) {
  it.ready.clear();
  it.copied_names.clear();
  it.handed = 0;
  // The cursor of an index whose last records were the batch before is
  // kept until they are handed out: their names are in its batch.
  if (it.walked_out) {
    it.walked_out = false;
    ++it.walked;
    it.cursor.reset();
  }
  for (; it.walked < it.owner.path.size(); ++it.walked, it.cursor.reset()) {
    const path_index& entry = it.owner.path[it.walked];
    if (!it.cursor) {
      std::int32_t first = first_not_below(entry.index, it.prefix).position;
      it.cursor = std::make_unique<record_cursor>(entry.index, first);
      it.stored.assign(static_cast<std::size_t>(entry.index.header().file_count), {});
    }
    it.ready_index = entry.path->c_str();
    if (ready_from_index(it, entry)) return true;
    if (!it.ready.empty()) {
      it.walked_out = true;
      return true;
    }
  }
  return false;
}

// The next topic made ready, which there must be.
void give_ready(gloss_iter& it, gloss_topic& topic) {
  const gloss_iter::ready_record& record = it.ready[it.handed++];
  topic = {.name = record.name,
           .index = it.ready_index,
           .help_file = record.help_file,
           .line = 0,
           .text = nullptr,
           .length = 0};
}

int give_file(gloss_iter& it, gloss_topic& topic) {
  for (; it.walked < it.owner.path.size(); ++it.walked, it.next_file = 0) {
    const path_index& entry = it.owner.path[it.walked];
    if (it.next_file >= entry.index.header().file_count) continue;
    it.help_file = entry.index.stored_path_or_fatal(it.next_file++).data();
    topic = {.name = nullptr,
             .index = entry.path->c_str(),
             .help_file = it.help_file.c_str(),
             .line = 0,
             .text = nullptr,
             .length = 0};
    return GLOSS_OK;
  }
  return GLOSS_NOT_FOUND;
}

int give_index(gloss_iter& it, gloss_topic& topic) {
  if (it.walked >= it.owner.path.size()) return GLOSS_NOT_FOUND;
  topic = {.name = nullptr,
           .index = it.owner.path[it.walked++].path->c_str(),
           .help_file = nullptr,
           .line = 0,
           .text = nullptr,
           .length = 0};
  return GLOSS_OK;
}

// A handle opened GLOSS_INDEX_ONLY has no help files to read.
int index_only(const gloss* g, const char* function) {
  return invalid(g, (std::string(function) + ": the handle holds the indexes alone").c_str());
}

// Hands a new iterator to out when it has anything to give.
int hand_out(std::unique_ptr<gloss_iter> it, bool any, const std::string& what, gloss_iter** out) {
  if (!any) return not_found(&it->owner, what);
  *out = it.release();
  return GLOSS_OK;
}

}  // namespace

extern "C" int gloss_lookup(const gloss* g, const char* word, unsigned flags, gloss_iter** out) {
  if (out == nullptr) return invalid(g, "gloss_lookup: no place for the iterator");
  *out = nullptr;
  if (g == nullptr || word == nullptr) return invalid(g, "gloss_lookup: no handle or no word");
  if (g->index_only) return index_only(g, "gloss_lookup");
  if ((flags & ~lookup_flags) != 0) return invalid(g, "gloss_lookup: unknown flags");
  return guarded(g, [&]() -> int {
    auto it = std::make_unique<gloss_iter>(*g);
    it->lines = (flags & GLOSS_LINES) != 0;
    lookup_options options{.every_index = (flags & GLOSS_ALL) != 0,
                           .ignore_case = (flags & GLOSS_ICASE) != 0};
    found_words found = find_words(g->path, {word}, options);
    it->topics = std::move(found.topics.front());
    bool any = !it->topics.empty();
    // A word whose topics the path passes over (a help file gone, a
    // damaged record) has help that cannot be read: that is the status.
    if (!any)
      for (const path_index& entry : g->path)
        if (auto record = find_record(entry.index, word)) entry.help_file_or_fatal(*record);
    return hand_out(std::move(it), any, std::string("no help for ") + word, out);
  });
}

extern "C" int gloss_lookup_words(const gloss* g, const char* const* words, size_t count,
                                  unsigned flags, gloss_iter** out) {
  if (out == nullptr) return invalid(g, "gloss_lookup_words: no place for the iterators");
  for (size_t i = 0; i < count; ++i) out[i] = nullptr;
  if (g == nullptr || words == nullptr || count == 0)
    return invalid(g, "gloss_lookup_words: no handle or no words");
  if ((flags & ~lookup_flags) != 0) return invalid(g, "gloss_lookup_words: unknown flags");
  if (g->index_only) return index_only(g, "gloss_lookup_words");
  for (size_t i = 0; i < count; ++i)
    if (words[i] == nullptr) return invalid(g, "gloss_lookup_words: a word is NULL");
  return guarded(g, [&]() -> int {
    lookup_options options{.every_index = (flags & GLOSS_ALL) != 0,
                           .ignore_case = (flags & GLOSS_ICASE) != 0};
    found_words found = find_words(g->path, {words, words + count}, options);
    std::vector<std::unique_ptr<gloss_iter>> its(count);
    const char* without = nullptr;  // the first word without a topic
    for (size_t i = 0; i < count; ++i) {
      if (found.topics[i].empty()) {
        if (without == nullptr) without = words[i];
        continue;
      }
      its[i] = std::make_unique<gloss_iter>(*g);
      its[i]->lines = (flags & GLOSS_LINES) != 0;
      its[i]->topics = std::move(found.topics[i]);
    }
    // The message first: nothing may fail once the iterators are handed out.
    int status =
        without == nullptr ? GLOSS_OK : not_found(g, std::string("no help for ") + without);
    for (size_t i = 0; i < count; ++i) out[i] = its[i].release();
    return status;
  });
}

extern "C" int gloss_suggest(const gloss* g, const char* word, size_t max, gloss_iter** out) {
  if (out == nullptr) return invalid(g, "gloss_suggest: no place for the iterator");
  *out = nullptr;
  if (g == nullptr || word == nullptr) return invalid(g, "gloss_suggest: no handle or no word");
  if (g->index_only) return index_only(g, "gloss_suggest");
  return guarded(g, [&]() -> int {
    auto it = std::make_unique<gloss_iter>(*g);
    it->names = suggest_names(g->path, word);
    if (it->names.size() > max) it->names.resize(max);
    bool any = !it->names.empty();
    return hand_out(std::move(it), any, std::string("nothing like ") + word, out);
  });
}

extern "C" int gloss_search(const gloss* g, const char* const* words, size_t count, unsigned flags,
                            gloss_iter** out) {
  if (out == nullptr) return invalid(g, "gloss_search: no place for the iterator");
  *out = nullptr;
  if (g == nullptr || words == nullptr || count == 0)
    return invalid(g, "gloss_search: no handle or no words");
  if (g->index_only) return index_only(g, "gloss_search");
  constexpr unsigned search_flags = unsigned{GLOSS_LINES} | unsigned{GLOSS_SUMMARY} |
                                    unsigned{GLOSS_MARKS} | unsigned{GLOSS_NAME_ORDER};
  if ((flags & ~search_flags) != 0) return invalid(g, "gloss_search: unknown flags");
  if ((flags & GLOSS_MARKS) != 0 && (flags & GLOSS_SUMMARY) == 0)
    return invalid(g, "gloss_search: GLOSS_MARKS without GLOSS_SUMMARY");
  for (size_t i = 0; i < count; ++i)
    if (words[i] == nullptr) return invalid(g, "gloss_search: a word is NULL");
  return guarded(g, [&]() -> int {
    auto it = std::make_unique<gloss_iter>(*g);
    it->lines = (flags & GLOSS_LINES) != 0;
    std::vector<std::string> wanted(words, words + count);
    bool by_name = (flags & GLOSS_NAME_ORDER) != 0;
    if ((flags & GLOSS_SUMMARY) != 0) {
      it->search = std::make_unique<text_search>(g->path, wanted, by_name);
      it->marked = (flags & GLOSS_MARKS) != 0;
      bool any = !it->search->empty();
      // The first wave now, so that what fails in it is the call's status.
      if (any) it->search->next_wave(it->marked, it->wave);
      return hand_out(std::move(it), any, "no topic holds every word", out);
    }
    find_texts(g->path, wanted, by_name, [&](const found_text& found) {
      it->topics.push_back({&g->path[found.index], *found.help_file, {}, found.header});
    });
    bool any = !it->topics.empty();
    return hand_out(std::move(it), any, "no topic holds every word", out);
  });
}

extern "C" int gloss_names(const gloss* g, const char* prefix, gloss_iter** out) {
  if (out == nullptr) return invalid(g, "gloss_names: no place for the iterator");
  *out = nullptr;
  if (g == nullptr || prefix == nullptr) return invalid(g, "gloss_names: no handle or no prefix");
  if (g->index_only) return index_only(g, "gloss_names");
  return guarded(g, [&]() -> int {
    auto it = std::make_unique<gloss_iter>(*g);
    it->prefix = prefix;
    it->merge = std::make_unique<name_merge>(g->path, it->prefix);
    // The first name is read now, so that there being none is the status.
    gloss_topic first;
    bool any = give_merged(*it, first) == GLOSS_OK;
    if (any) it->pending = first;
    std::string none = "no name begins with " + it->prefix;
    return hand_out(std::move(it), any, none, out);
  });
}

extern "C" int gloss_records(const gloss* g, const char* prefix, gloss_iter** out) {
  if (out == nullptr) return invalid(g, "gloss_records: no place for the iterator");
  *out = nullptr;
  if (g == nullptr || prefix == nullptr) return invalid(g, "gloss_records: no handle or no prefix");
  return guarded(g, [&]() -> int {
    auto it = std::make_unique<gloss_iter>(*g);
    it->prefix = prefix;
    it->walking = gloss_iter::walk::records;
    // The first records are read now, so that there being none is the status.
    bool any = make_ready(*it);
    std::string none = "no name begins with " + it->prefix;
    return hand_out(std::move(it), any, none, out);
  });
}

extern "C" int gloss_files(const gloss* g, gloss_iter** out) {
  if (out == nullptr) return invalid(g, "gloss_files: no place for the iterator");
  *out = nullptr;
  if (g == nullptr) return invalid(g, "gloss_files: no handle");
  return guarded(g, [&]() -> int {
    auto it = std::make_unique<gloss_iter>(*g);
    it->walking = gloss_iter::walk::files;
    bool any = false;
    for (const path_index& entry : g->path) any = any || entry.index.header().file_count > 0;
    return hand_out(std::move(it), any, "the indexes name no help file", out);
  });
}

extern "C" int gloss_indexes(const gloss* g, gloss_iter** out) {
  if (out == nullptr) return invalid(g, "gloss_indexes: no place for the iterator");
  *out = nullptr;
  if (g == nullptr) return invalid(g, "gloss_indexes: no handle");
  return guarded(g, [&]() -> int {
    auto it = std::make_unique<gloss_iter>(*g);
    it->walking = gloss_iter::walk::indexes;
    bool any = !g->path.empty();
    return hand_out(std::move(it), any, "no index", out);
  });
}

extern "C" int gloss_next(gloss_iter* it, gloss_topic* topic) {
  if (it == nullptr) return invalid(nullptr, "gloss_next: no iterator");
  if (topic == nullptr) return invalid(&it->owner, "gloss_next: no place for the topic");
  // A topic made ready needs no guard, as nothing in giving it can fail: a
  // listing of every record costs little more than reading the index.
  if (it->handed < it->ready.size()) {
    give_ready(*it, *topic);
    return GLOSS_OK;
  }
  // Nor does a line of a search's wave made, without its line number,
  // which is read from the help file.
  if (it->search && !it->lines && it->in_wave < it->wave.lines.size()) {
    give_line(*it, *topic);
    return GLOSS_OK;
  }
  *topic = {};
  return guarded(&it->owner, [&]() -> int {
    if (it->next < it->topics.size()) return give_found(*it, it->topics[it->next++], *topic);
    if (it->next < it->names.size()) {
      it->name = it->names[it->next++];
      topic->name = it->name.c_str();
      return GLOSS_OK;
    }
    if (it->pending) {
      *topic = *it->pending;
      it->pending.reset();
      return GLOSS_OK;
    }
    if (it->search) return give_summary(*it, *topic);
    if (it->merge) return give_merged(*it, *topic);
    if (it->walking == gloss_iter::walk::records) {
      if (!make_ready(*it)) return GLOSS_NOT_FOUND;
      give_ready(*it, *topic);
      return GLOSS_OK;
    }
    if (it->walking == gloss_iter::walk::files) return give_file(*it, *topic);
    if (it->walking == gloss_iter::walk::indexes) return give_index(*it, *topic);
    return GLOSS_NOT_FOUND;
  });
}

extern "C" void gloss_iter_free(gloss_iter* it) { delete it; }

extern "C" size_t gloss_marks(const gloss_iter* it, const size_t** places) {
  if (places != nullptr) *places = nullptr;
  if (it == nullptr || places == nullptr || it->mark_count == 0) return 0;
  *places = it->marks;
  return it->mark_count;
}
