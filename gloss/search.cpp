#include "search.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <thread>
#include <utility>

#include "changed_files.h"
#include "diagnostics.h"
#include "file_scan.h"
#include "help_reader.h"
#include "mapped_array.h"
#include "parallel.h"
#include "topic_display.h"
#include "topic_text.h"

namespace {

// Chunks are of a size of their own, not a share of the CPUs, so that
// what is found, and in which order, is the same on any number of them.
constexpr std::int64_t chunk_bytes = std::int64_t{1} << 20;
constexpr std::int64_t to_the_end = std::numeric_limits<std::int64_t>::max();
constexpr std::uint32_t no_record = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint32_t no_file = std::numeric_limits<std::uint32_t>::max();
// Many more tasks than threads, so that the rounds of them come out even.
constexpr std::int32_t records_a_task = 1 << 12;
constexpr std::size_t topics_a_copy = 4096;
constexpr std::size_t sources_a_task = std::size_t{1} << 16;  // kept for the lines
constexpr int wave_bucket_bits = 14;         // a wave's topics are shared out by 2^14 stretches
constexpr std::size_t look_ups_a_pass = 64;  // binary searches that cost a pass over the records
// A task of the search has one file open at a time: the help file it reads,
// or an index that opens its file again for each read.
constexpr std::size_t one_file_open = 1;

// A file slot of an index, not usable when the index passes over it. The
// files are opened where they are read, one at a time in each thread, so
// that a path of many indexes needs few descriptors.
struct help_file {
  std::size_t index;  // on the path
  std::string path;
  bool usable = false;
};

// A reader of one file at a time, opened again when the file changes.
class file_reader {
 public:
  // The reader of files[file], or null with errno set.
  help_reader* of(const std::vector<help_file>& files, std::uint32_t file) {
    if (file != file_ || !opened_) {  // a failed open is tried again, for its errno
      file_ = file;
      opened_ = reader_.open(files[file].path.c_str());
    }
    return opened_ ? &reader_ : nullptr;
  }

  std::uint32_t file() const { return file_; }

 private:
  help_reader reader_;
  std::uint32_t file_ = std::numeric_limits<std::uint32_t>::max();
  bool opened_ = false;
};

// What a found topic comes to: a lookup of its name shows it, or another
// definition, or it needs a lookup to tell.
enum class fate : std::uint8_t { open, shown, dropped, unresolved };

// 32 bytes a topic found, and its name.
struct candidate {
  std::uint32_t header;
  std::uint32_t name_at;
  std::uint32_t places;
  std::uint32_t bytes;
  std::uint32_t file;
  std::uint32_t record;  // of the name in the first index that has it
  std::uint32_t summary_at;
  std::uint8_t name_length;
  std::uint8_t summary_length;
  std::uint8_t summary_cuts;  // as in scanned_topic
  std::uint8_t held : 5;      // words the name holds, at most 31 counted
  std::uint8_t equal : 1;     // the name equals a word
  fate state : 2;
};
static_assert(sizeof(candidate) == 32);
class search_run {
 public:
  search_run(const std::vector<path_index>& indexes, const std::vector<std::string>& words)
      : indexes_(indexes), words_(words) {}

  void open_files();
  void scan();
  void resolve();
  void order(bool by_name);
  // Keeps of the topics found, in their order, what their lines need, and
  // frees the rest: then lines() of them are left for make_lines.
  void keep_for_lines();
  std::size_t lines() const { return sources_.size(); }
  // The lines from first on, in wave, in that order, as many as take at
  // most budget bytes (one line at least); how many.
  std::size_t make_lines(std::size_t first, std::size_t budget, bool marked, found_wave& wave);
  void each(const std::function<void(const found_text&)>& take) const;

 private:
  // The hash table of names: open addressing, a slot a step.
  // A slot holds a topic's place in found_ + 1 (0 when empty) and, while
  // there are fewer than 2^24 topics, the low byte of its name's hash, so
  // that most slots of other names are passed without reading the topic.
  // The first slot is the hash's share of the table, its high bits: a
  // multiplication, not a division of tens of cycles for every slot sought.
  static std::size_t hash_of(std::string_view key) { return std::hash<std::string_view>{}(key); }
  std::size_t first_slot(std::size_t hash) const {
    __extension__ using product = unsigned __int128;
    return static_cast<std::size_t>((product{hash} * by_name_.size()) >> 64);
  }
  std::size_t next_slot(std::size_t slot) const {
    return slot + 1 == by_name_.size() ? 0 : slot + 1;
  }
  std::uint32_t tag_of(std::size_t hash) const {
    return index_mask_ == ~std::uint32_t{0} ? 0 : static_cast<std::uint32_t>(hash & 0xFF) << 24;
  }
  bool may_hold(std::uint32_t slot, std::uint32_t tag) const {
    return (slot & ~index_mask_) == tag;
  }
  candidate& topic_in(std::uint32_t slot) { return found_[(slot & index_mask_) - 1]; }
  std::string_view name(const candidate& c) const {
    return {names_.data() + c.name_at, c.name_length};
  }
  std::uint32_t file_of(std::size_t index, const topic_record& record) const;
  // A name whose first index's record places none of its topics: one of
  // them, which holds the record's position (in its record, until the name
  // is settled), and the record's help file, which is one of that index.
  // 8 bytes: with a changed help file every name waits.
  struct waiting_name {
    std::uint32_t topic;
    std::uint32_t file;
  };
  std::uint32_t position_of(const waiting_name& w) const { return found_[w.topic].record; }
  // hash: of the record's name. A name that waits for a lookup is put at
  // waiting, which then moves on.
  void claim(std::size_t index, std::uint32_t position, const topic_record& record,
             std::size_t hash, waiting_name*& waiting);
  void look_up_waiting();
  // Where a lookup shows a waiting name: the file, the record's position
  // and the header's offset; no_file when it shows none.
  struct shown_place {
    std::uint32_t file = no_file;
    std::uint32_t position = 0;
    std::int64_t offset = -1;
    bool waits = true;  // for a lookup in turn
  };
  void settle(std::string_view wanted, const shown_place& shown);

  const std::vector<path_index>& indexes_;
  search_words words_;
  // A damaged record of each index, met by a thread, to be said once.
  std::mutex damage_lock_;
  std::vector<std::optional<topic_record>> damaged_;
  std::vector<help_file> files_;
  std::vector<std::uint32_t> first_file_;  // of each index
  uninitialized_vector<candidate> found_;
  uninitialized_vector<char> names_;
  uninitialized_vector<waiting_name> waiting_;  // in the order of the indexes and records
  std::vector<std::uint32_t> by_name_;          // a hash table of found_ by name
  std::uint32_t index_mask_ = ~std::uint32_t{0};
  // What a line needs of a found topic: 16 bytes.
  struct line_source {
    std::uint32_t header;
    std::uint32_t summary_at;
    std::uint32_t file;
    std::uint8_t name_length;
    std::uint8_t summary_length;
    std::uint8_t summary_cuts;
  };
  // In the order of the search; the pages of waves made go back.
  mapped_array<line_source> sources_;
  std::vector<std::uint64_t> file_base_;           // where each file begins, laid end to end
  int bucket_shift_ = 0;                           // a place over this is its bucket of a wave
  std::vector<found_wave::help_file> wave_files_;  // files_ as the lines name them
  std::size_t most_marks_ = 0;                     // in a summary line
  // What the tasks of a wave keep for the next: the memory they read into.
  struct line_task {
    file_window window{4096};
    topic_reader topic;
    std::string shown;
  };
  std::vector<line_task> line_tasks_;
  std::vector<std::uint32_t> wave_order_;                          // lines by place
  std::vector<std::pair<std::uint64_t, std::uint32_t>> by_place_;  // sorted by a task
};

// A help file that an index names but that is bad or found nowhere is
// passed over with that index's one warning (help_file_at).
void search_run::open_files() {
  damaged_.resize(indexes_.size());
  for (std::size_t i = 0; i < indexes_.size(); ++i) {
    const path_index& entry = indexes_[i];
    first_file_.push_back(static_cast<std::uint32_t>(files_.size()));
    for (std::int32_t number = 0; number < entry.index.header().file_count; ++number) {
      help_file file{i, {}, false};
      if (const std::string* help = entry.help_file_at(number)) {
        help_reader reader;  // what cannot be read is said here, before the search
        open_help_text(reader, help->c_str());
        file = {i, *help, true};
      }
      files_.push_back(std::move(file));
    }
  }
}

// The file of a record, or no_file for a damaged record or a help file
// that its index passes over: the index then has nothing of that name.
std::uint32_t search_run::file_of(std::size_t index, const topic_record& record) const {
  if (!indexes_[index].index.can_place(record)) return no_file;
  std::uint32_t file = first_file_[index] + static_cast<std::uint32_t>(record.file_number);
  return files_[file].usable ? file : no_file;
}

void search_run::scan() {
  struct chunk {
    std::uint32_t file;
    std::int64_t begin, end;
  };
  std::vector<chunk> chunks;
  for (std::uint32_t f = 0; f < files_.size(); ++f) {
    if (!files_[f].usable) continue;
    struct stat status;
    std::int64_t size = ::stat(files_[f].path.c_str(), &status) == 0 ? status.st_size : 0;
    if (words_.scan_word().empty()) size = 0;  // every topic: one pass through the file
    for (std::int64_t begin = 0;; begin += chunk_bytes) {
      bool last = size - begin <= chunk_bytes;
      chunks.push_back({f, begin, last ? to_the_end : begin + chunk_bytes});
      if (last) break;
    }
  }
  // A thread takes chunk after chunk, its file kept open and its finds
  // kept together; what a chunk gives is the same whichever thread takes it.
  const std::size_t threads = std::min<std::size_t>(chunks.size(), usable_threads());
  std::vector<scanned_chunks> scanned(threads);
  std::vector<chunk_found> results(chunks.size());
  std::vector<std::uint32_t> scanned_by(chunks.size());
  std::atomic<std::size_t> next_chunk{0};
  run_parallel(threads, one_file_open, [&](std::size_t thread) {
    chunk_scanner scanner(words_, scanned[thread]);
    file_reader reader;
    for (std::size_t k; (k = next_chunk.fetch_add(1, std::memory_order_relaxed)) < chunks.size();) {
      scanned_by[k] = static_cast<std::uint32_t>(thread);
      help_reader* file = reader.of(files_, chunks[k].file);
      if (file == nullptr)
        results[k].error = errno;
      else
        results[k] = scanner.scan(*file, chunks[k].begin, chunks[k].end);
    }
  });
  for (std::size_t k = 0; k < chunks.size(); ++k) {
    if (results[k].error != 0) {
      errno = results[k].error;
      fatal_file(files_[chunks[k].file].path.c_str());
    }
  }
  // Two chunks that share a topic both give it, in file order: the topics
  // at the start of a chunk that the chunks before it gave are passed over.
  // Each chunk's topics and names then go to their place on every CPU, so
  // that the pages are first touched by many threads, and the memory of
  // what a chunk found goes back as soon as they are there.
  struct share {
    std::size_t skipped, topic, name;  // where the chunk's own go
  };
  std::vector<share> shares(chunks.size() + 1, {0, 0, 0});
  std::uint32_t last_file = no_file, last_header = 0;
  for (std::size_t k = 0; k < chunks.size(); ++k) {
    const chunk_found& chunk = results[k];
    std::span<const scanned_topic> topics =
        scanned[scanned_by[k]].topics.all().subspan(chunk.first_topic, chunk.topic_count);
    std::size_t skipped = 0;
    if (chunks[k].file == last_file)
      while (skipped < topics.size() && topics[skipped].header <= last_header) ++skipped;
    if (skipped < topics.size()) {
      last_file = chunks[k].file;
      last_header = topics.back().header;
    }
    shares[k].skipped = skipped;
    shares[k + 1].topic = shares[k].topic + topics.size() - skipped;
    shares[k + 1].name = shares[k].name + chunk.name_bytes;
  }
  found_.resize(shares.back().topic);
  names_.resize(shares.back().name);
  // A task copies the chunks that follow one another up to topics_a_copy
  // topics: few topics take no more than the calling thread.
  std::vector<std::size_t> first_chunks{0};
  for (std::size_t k = 0; k < chunks.size(); ++k)
    if (shares[k + 1].topic - shares[first_chunks.back()].topic >= topics_a_copy)
      first_chunks.push_back(k + 1);
  if (first_chunks.back() != chunks.size()) first_chunks.push_back(chunks.size());
  run_parallel(first_chunks.size() - 1, [&](std::size_t task) {
    for (std::size_t k = first_chunks[task]; k < first_chunks[task + 1]; ++k) {
      const chunk_found& chunk = results[k];
      scanned_chunks& found = scanned[scanned_by[k]];
      const std::uint32_t file = chunks[k].file;
      const char* names = found.names.data() + chunk.first_name;
      std::copy(names, names + chunk.name_bytes, names_.begin() + shares[k].name);
      // name_at counts in the scanner's names; here from the chunk's place.
      const auto base = static_cast<std::uint32_t>(shares[k].name - chunk.first_name);
      candidate* out = found_.data() + shares[k].topic;
      for (std::size_t t = chunk.first_topic + shares[k].skipped;
           t < chunk.first_topic + chunk.topic_count; ++t) {
        const scanned_topic& topic = found.topics[t];
        *out++ = candidate{topic.header,
                           topic.name_at + base,
                           topic.places,
                           topic.bytes,
                           file,
                           no_record,
                           topic.summary_at,
                           topic.name_length,
                           topic.summary_length,
                           topic.summary_cuts,
                           topic.held,
                           topic.equal,
                           fate::open};
      }
      found.topics.discard(chunk.first_topic, chunk.first_topic + chunk.topic_count);
      found.names.discard(chunk.first_name, chunk.first_name + chunk.name_bytes);
    }
  });
}

// The first index that has the name of a found topic decides for all
// topics of that name: the one where its record places it is shown; when
// none is there, the record's header may be elsewhere or gone, which only
// a lookup can tell.
void search_run::claim(std::size_t index, std::uint32_t position, const topic_record& record,
                       std::size_t hash, waiting_name*& waiting) {
  std::string_view wanted = record_name(record);
  std::uint32_t file = file_of(index, record);
  if (file == no_file) {
    std::lock_guard<std::mutex> hold(damage_lock_);
    if (!damaged_[index]) damaged_[index] = record;
    return;
  }
  bool placed = false;
  std::size_t claimed = 0;
  std::uint32_t first_claimed = 0;
  const std::uint32_t tag = tag_of(hash);
  for (std::size_t slot = first_slot(hash); by_name_[slot] != 0; slot = next_slot(slot)) {
    if (!may_hold(by_name_[slot], tag)) continue;
    candidate& c = topic_in(by_name_[slot]);
    if (name(c) != wanted) continue;
    // No other thread claims a topic of this name: it has one record in
    // the index (the walk passes over a record of the name before it).
    if (c.record != no_record) continue;
    c.record = position;
    if (claimed++ == 0) first_claimed = (by_name_[slot] & index_mask_) - 1;
    bool here = c.file == file && record.offset >= 0 &&
                c.header == static_cast<std::uint32_t>(record.offset);
    c.state = here ? fate::shown : fate::unresolved;
    placed = placed || here;
  }
  if (claimed == 0) return;
  if (!placed) {
    *waiting++ = {first_claimed, file};
    return;
  }
  if (claimed < 2) return;
  for (std::size_t slot = first_slot(hash); by_name_[slot] != 0; slot = next_slot(slot)) {
    if (!may_hold(by_name_[slot], tag)) continue;
    candidate& c = topic_in(by_name_[slot]);
    if (c.record == position && c.state == fate::unresolved && name(c) == wanted)
      c.state = fate::dropped;
  }
}

void search_run::resolve() {
  by_name_.assign(std::max<std::size_t>(16, found_.size() + found_.size() / 2), 0);
  index_mask_ = found_.size() < (std::size_t{1} << 24) - 1 ? 0xFFFFFF : ~std::uint32_t{0};
  // Filled on every CPU: where a topic lands depends on which thread came
  // first, which topics of a name are found from its slot does not.
  run_parallel((found_.size() + records_a_task - 1) / records_a_task, [&](std::size_t task) {
    const std::size_t end = std::min(found_.size(), (task + 1) * records_a_task);
    // A few topics at a time, their slots fetched ahead: each is a miss of
    // the cache, and they overlap.
    constexpr std::size_t ahead = 16;
    std::size_t hashes[ahead];
    for (std::size_t first = task * records_a_task; first < end; first += ahead) {
      const std::size_t count = std::min(ahead, end - first);
      for (std::size_t i = 0; i < count; ++i) {
        hashes[i] = hash_of(name(found_[first + i]));
        __builtin_prefetch(&by_name_[first_slot(hashes[i])], 1);
      }
      for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t entry = tag_of(hashes[i]) | static_cast<std::uint32_t>(first + i + 1);
        std::size_t slot = first_slot(hashes[i]);
        for (std::uint32_t empty = 0;
             !std::atomic_ref<std::uint32_t>(by_name_[slot]).compare_exchange_strong(empty, entry);
             empty = 0)
          slot = next_slot(slot);
      }
    }
  });
  if (!found_.empty()) {
    for (std::size_t index = 0; index < indexes_.size(); ++index) {
      const help_index& records = indexes_[index].index;
      std::int32_t count = records.header().topic_count;
      // A name waits once at most for each topic found, and for each
      // record: there is room for as many beyond the names of the indexes
      // before, and only the names that do wait take it.
      const std::size_t waited = waiting_.size();
      // Few names are looked up by binary search, rather than all records
      // read: in that the index order counts, not the order of the calls.
      if (found_.size() * look_ups_a_pass < static_cast<std::size_t>(count)) {
        waiting_.resize(waited + found_.size());
        waiting_name* next = waiting_.data() + waited;
        for (const candidate& c : found_) {
          name_position at = first_not_below(records, name(c));
          if (at.record && record_name(*at.record) == name(c))
            claim(index, static_cast<std::uint32_t>(at.position), *at.record, hash_of(name(c)),
                  next);
        }
        waiting_.resize(static_cast<std::size_t>(next - waiting_.data()));
        continue;
      }
      std::size_t tasks = static_cast<std::size_t>((count + records_a_task - 1) / records_a_task);
      // Each task puts its waiting names, in the order of its records, at
      // the place of its first record: moved together in the order of the
      // tasks, they are in the order of the index.
      waiting_.resize(waited + static_cast<std::size_t>(count));
      std::vector<std::size_t> waiting_in(tasks);
      run_parallel(tasks, one_file_open, [&](std::size_t task) {
        auto first = static_cast<std::int32_t>(task) * records_a_task;
        std::int32_t last = std::min(count, first + records_a_task);
        waiting_name* const own = waiting_.data() + waited + static_cast<std::size_t>(first);
        waiting_name* next = own;
        // A name that a damaged index holds twice is the first record's,
        // as a lookup finds it, in whichever task the two fall: the record
        // before the task's own is read with them.
        record_cursor cursor(records, first > 0 ? first - 1 : 0);
        std::optional<topic_record> previous;
        if (const topic_record* before = first > 0 ? cursor.next() : nullptr) previous = *before;
        // A few records at a time, their slots, topics and names fetched
        // ahead: each is a miss of the cache, and they overlap.
        constexpr std::size_t ahead = 16;
        topic_record batch[ahead];
        std::size_t hashes[ahead];
        bool again[ahead];
        for (std::int32_t position = first; position < last;) {
          std::size_t count = 0;
          for (; count < ahead && position + static_cast<std::int32_t>(count) < last; ++count) {
            const topic_record* record = cursor.next();
            if (record == nullptr) break;
            batch[count] = *record;
            again[count] = previous && record_name(*previous) == record_name(*record);
            previous = *record;
            hashes[count] = hash_of(record_name(batch[count]));
            __builtin_prefetch(&by_name_[first_slot(hashes[count])]);
          }
          if (count == 0) break;
          for (std::size_t i = 0; i < count; ++i)
            if (std::uint32_t slot = by_name_[first_slot(hashes[i])];
                slot != 0 && may_hold(slot, tag_of(hashes[i])))
              __builtin_prefetch(&topic_in(slot));
          for (std::size_t i = 0; i < count; ++i)
            if (std::uint32_t slot = by_name_[first_slot(hashes[i])];
                slot != 0 && may_hold(slot, tag_of(hashes[i])))
              __builtin_prefetch(names_.data() + topic_in(slot).name_at);
          for (std::size_t i = 0; i < count; ++i)
            if (!again[i])
              claim(index, static_cast<std::uint32_t>(position) + static_cast<std::uint32_t>(i),
                    batch[i], hashes[i], next);
          position += static_cast<std::int32_t>(count);
        }
        waiting_in[task] = static_cast<std::size_t>(next - own);
      });
      std::size_t end = waited;
      for (std::size_t task = 0; task < tasks; ++task) {
        waiting_name* own = waiting_.data() + waited + task * records_a_task;
        if (own != waiting_.data() + end)
          std::copy(own, own + waiting_in[task], waiting_.data() + end);
        end += waiting_in[task];
      }
      waiting_.resize(end);
    }
  }
  for (std::size_t index = 0; index < indexes_.size(); ++index)
    if (damaged_[index]) indexes_[index].help_file_of(*damaged_[index]);  // says so, once
  look_up_waiting();
  std::vector<std::uint32_t>().swap(by_name_);
  std::erase_if(found_, [](const candidate& c) { return c.state != fate::shown; });
}

// Each name whose record did not place one of its topics is looked up as a
// lookup does it: the first index whose help file still defines it, in
// place or, in a file that changed, where the file defines it now. The
// names are taken in index order, a block at a time. A name whose help
// file is known to have changed and defines it is answered from that
// file's array, on every CPU at once, and settled; the others are looked
// up in turn, as a lookup of each name would go, so that what is said (the
// notice of a changed file) comes at the same name on any CPU, and then
// settled on every CPU.
void search_run::look_up_waiting() {
  struct free_waiting {
    uninitialized_vector<waiting_name>& names;
    ~free_waiting() { uninitialized_vector<waiting_name>().swap(names); }
  } after{waiting_};
  if (waiting_.empty()) return;
  auto index_order = [this](const waiting_name& a, const waiting_name& b) {
    std::size_t a_index = files_[a.file].index, b_index = files_[b.file].index;
    return a_index != b_index ? a_index < b_index : position_of(a) < position_of(b);
  };
  if (!std::is_sorted(waiting_.begin(), waiting_.end(), index_order))
    std::sort(waiting_.begin(), waiting_.end(), index_order);
  // The names are numbered in that order: a file that changed is read
  // through once for all of them, and where it defines the name of a
  // number is read from an array.
  changed_files changed(
      waiting_.size(), [this](std::size_t number) { return name(found_[waiting_[number].topic]); });
  std::vector<std::span<const std::int64_t>> now_in(files_.size());  // of a changed file
  bool any_changed = false;
  file_reader reader;
  // A file known to have changed has been read through for the names:
  // where it defines one now is known without reading it again.
  auto defined_now = [&](std::uint32_t file, std::size_t number) -> std::optional<std::int64_t> {
    std::int64_t at = now_in[file][number];
    return at == no_header ? std::nullopt : std::optional(at);
  };
  // Whether the record still defines name number in its help file; where.
  auto defined = [&](std::size_t index, const topic_record& record,
                     std::size_t number) -> std::optional<std::int64_t> {
    if (indexes_[index].help_file_of(record) == nullptr) return std::nullopt;
    std::uint32_t file = file_of(index, record);
    if (now_in[file].empty()) {
      const std::string& path = files_[file].path;
      if (!changed.contains(path)) {
        help_reader* opened = reader.of(files_, file);
        if (opened == nullptr) fatal_file(path.c_str());
        auto header =
            find_header(*opened, path.c_str(), record_name(record), record.offset, changed);
        // Once the file is found changed, it has been read through.
        if (changed.contains(path)) {
          now_in[file] = changed.first_headers(path);
          any_changed = true;
        }
        return header ? std::optional(header->offset) : std::nullopt;
      }
      now_in[file] = changed.first_headers(path);
      any_changed = true;
    }
    return defined_now(file, number);
  };
  constexpr std::size_t names_a_block = std::size_t{1} << 16;
  constexpr std::size_t names_a_task = std::size_t{1} << 12;
  std::vector<shown_place> shown;
  for (std::size_t begin = 0; begin < waiting_.size(); begin += names_a_block) {
    const std::size_t end = std::min(waiting_.size(), begin + names_a_block);
    const std::size_t tasks = (end - begin + names_a_task - 1) / names_a_task;
    shown.assign(end - begin, shown_place{});
    // Those answered from an array: nothing to read and nothing to say.
    std::atomic<std::size_t> left{any_changed ? 0 : end - begin};
    if (any_changed)
      run_parallel(tasks, [&](std::size_t task) {
        std::size_t from = begin + task * names_a_task, to = std::min(end, from + names_a_task);
        std::size_t own_left = 0;
        for (std::size_t k = from; k < to; ++k) {
          const waiting_name& w = waiting_[k];
          if (now_in[w.file].empty() || now_in[w.file][k] == no_header) {
            ++own_left;
            continue;
          }
          shown_place& place = shown[k - begin];
          place = {w.file, position_of(w), now_in[w.file][k], false};
          // A name of two records of a damaged index: the first settles it.
          if (!changed.given_before(k)) settle(name(found_[w.topic]), place);
        }
        left += own_left;
      });
    if (left == 0) continue;
    for (std::size_t k = begin; k < end; ++k) {
      shown_place& place = shown[k - begin];
      if (!place.waits) continue;
      const waiting_name& w = waiting_[k];
      std::string_view wanted = name(found_[w.topic]);
      const std::size_t first = files_[w.file].index;
      // The record, read again from its index, only where its help file
      // is not known to have changed: there it is needed.
      std::optional<std::int64_t> here =
          !now_in[w.file].empty()
              ? defined_now(w.file, k)
              : defined(first,
                        indexes_[first].index.record(static_cast<std::int32_t>(position_of(w))), k);
      if (here) {
        place.file = w.file;
        place.position = position_of(w);
        place.offset = *here;
      }
      for (std::size_t index = first + 1; index < indexes_.size() && place.file == no_file;
           ++index) {
        name_position found = first_not_below(indexes_[index].index, wanted);
        if (!found.record || record_name(*found.record) != wanted) continue;
        if (auto at = defined(index, *found.record, k)) {
          place.file = file_of(index, *found.record);
          place.position = static_cast<std::uint32_t>(found.position);
          place.offset = *at;
        }
      }
    }
    run_parallel(left < names_a_task ? 1 : tasks, [&](std::size_t task) {
      std::size_t from = left < names_a_task ? begin : begin + task * names_a_task;
      std::size_t to = left < names_a_task ? end : std::min(end, from + names_a_task);
      for (std::size_t k = from; k < to; ++k)
        if (shown[k - begin].waits && !changed.given_before(k))
          settle(name(found_[waiting_[k].topic]), shown[k - begin]);
    });
  }
}

// The topics of a waiting name: the one a lookup shows is shown, the others
// dropped. Names of their own, in threads side by side.
void search_run::settle(std::string_view wanted, const shown_place& shown) {
  std::size_t hash = hash_of(wanted);
  const std::uint32_t tag = tag_of(hash);
  for (std::size_t slot = first_slot(hash); by_name_[slot] != 0; slot = next_slot(slot)) {
    if (!may_hold(by_name_[slot], tag)) continue;
    candidate& c = topic_in(by_name_[slot]);
    if (c.state != fate::unresolved || name(c) != wanted) continue;
    bool here = c.file == shown.file && std::int64_t{c.header} == shown.offset;
    c.state = here ? fate::shown : fate::dropped;
    if (here) c.record = shown.position;
  }
}

void search_run::order(bool by_name) {
  auto name_before = [&](const candidate& a, const candidate& b) {
    if (files_[a.file].index == files_[b.file].index) return a.record < b.record;
    return compare_names(name(a), name(b)) < 0;
  };
  // The names are read again with the lines: their memory goes to those.
  struct free_names {
    uninitialized_vector<char>& names;
    ~free_names() { uninitialized_vector<char>().swap(names); }
  } after{names_};
  if (by_name) {
    parallel_sort(std::span(found_), name_before);
    return;
  }
  parallel_sort(std::span(found_), [&](const candidate& a, const candidate& b) {
    if (a.held != b.held) return a.held > b.held;
    if (a.equal != b.equal) return a.equal > b.equal;
    // a.places / a.bytes against b.places / b.bytes, exactly.
    std::uint64_t left = std::uint64_t{a.places} * b.bytes,
                  right = std::uint64_t{b.places} * a.bytes;
    if (left != right) return left > right;
    return name_before(a, b);
  });
}

void search_run::keep_for_lines() {
  // Small pages: huge ones are found and zeroed on a fault, which costs
  // more here than the faults they spare.
  if (!sources_.resize(found_.size(), false)) throw std::bad_alloc();
  const std::size_t tasks = (found_.size() + sources_a_task - 1) / sources_a_task;
  // Where each file ends, as far as its topics tell, a task at a time.
  std::vector<std::vector<std::uint32_t>> ends(tasks);
  run_parallel(tasks, [&](std::size_t task) {
    std::vector<std::uint32_t>& end = ends[task];
    end.assign(files_.size(), 0);
    std::size_t from = task * sources_a_task;
    std::size_t to = std::min(found_.size(), from + sources_a_task);
    for (std::size_t i = from; i < to; ++i) {
      const candidate& c = found_[i];
      sources_[i] = {c.header,      c.summary_at,     c.file,
                     c.name_length, c.summary_length, c.summary_cuts};
      end[c.file] = std::max(end[c.file], c.header + 1);
    }
  });
  decltype(found_)().swap(found_);
  file_base_.assign(files_.size() + 1, 0);
  for (const std::vector<std::uint32_t>& end : ends)
    for (std::size_t f = 0; f < files_.size(); ++f)
      file_base_[f + 1] = std::max<std::uint64_t>(file_base_[f + 1], end[f]);
  for (std::size_t f = 0; f < files_.size(); ++f) file_base_[f + 1] += file_base_[f];
  bucket_shift_ =
      std::max(0, static_cast<int>(std::bit_width(file_base_.back())) - wave_bucket_bits);
  for (const help_file& file : files_) wave_files_.push_back({file.index, &file.path});
  std::size_t shortest = summary_bytes + 1;
  for (const std::string& word : words_.words())
    if (!word.empty()) shortest = std::min(shortest, word.size());
  most_marks_ = summary_bytes / shortest;
}

// The lines are made a wave at a time. The topics of a wave are read again
// in the order of their places in the files, on every CPU, nearby ones in
// one read, for the name in the header and the summary, and the lines are
// put in the order of the search: memory for a wave's lines, and each file
// read about once a wave however the topics are ordered.
std::size_t search_run::make_lines(std::size_t first, std::size_t budget, bool marked,
                                   found_wave& wave) {
  sources_.discard_below(first);                            // the waves before are made
  constexpr std::int64_t near = 16 << 10, most = 64 << 10;  // read together, at most
  // What a line needs of the file: the header piece, and the summary when
  // it stands there as it is shown.
  auto needed_end = [](const line_source& c) {
    std::int64_t end = std::int64_t{c.header} + static_cast<std::int64_t>(piece_lookahead);
    if (c.summary_length > 0 && !(c.summary_cuts & scanned_topic::joined))
      end = std::max(end, std::int64_t{c.summary_at} + c.summary_length);
    return end;
  };
  auto place_of = [&](const line_source& c) { return file_base_[c.file] + c.header; };
  // The most bytes a line's text takes: a summary that is read again whole
  // has its length only when it is made.
  auto most_bytes = [&](const line_source& c) {
    std::size_t summary =
        c.summary_cuts & scanned_topic::joined ? summary_bytes : std::size_t{c.summary_length} + 6;
    if (c.summary_length == 0) summary = 0;
    return c.name_length + 1 + summary + 1 + (marked ? 2 * std::min(most_marks_, summary) : 0);
  };
  // The topics are put in buckets of their places, laid end to end, and
  // each task takes a run of buckets of about as many lines as the others,
  // sorts them and writes their texts from where the runs before end.
  constexpr std::size_t buckets = std::size_t{1} << wave_bucket_bits;
  const std::size_t tasks = 2 * std::size_t{usable_threads()};
  auto bucket_of = [&](const line_source& c) {
    return static_cast<std::size_t>(place_of(c) >> bucket_shift_);
  };
  std::vector<std::uint32_t> starts(buckets + 1, 0);
  std::vector<std::size_t> bytes(buckets + 1, 0);
  std::size_t count = 0;
  for (std::size_t taken = 0; first + count < sources_.size(); ++count) {
    const line_source& c = sources_[first + count];
    std::size_t size = most_bytes(c);
    taken += size + sizeof(found_wave::line);
    if (taken > budget && count > 0) break;
    std::size_t b = bucket_of(c);
    ++starts[b + 1];
    bytes[b + 1] += size;
  }
  for (std::size_t b = 0; b < buckets; ++b) {
    starts[b + 1] += starts[b];
    bytes[b + 1] += bytes[b];
  }
  std::vector<std::uint32_t>& order = wave_order_;
  order.resize(count);
  {
    std::vector<std::uint32_t> next(starts.begin(), starts.end() - 1);
    for (std::size_t i = 0; i < count; ++i)
      order[next[bucket_of(sources_[first + i])]++] = static_cast<std::uint32_t>(i);
  }
  std::vector<std::size_t> task_bucket{0};  // where each task's run begins
  for (std::size_t b = 1; b < buckets && task_bucket.size() < tasks; ++b)
    if (starts[b] * tasks >= task_bucket.size() * count && starts[b] > starts[task_bucket.back()])
      task_bucket.push_back(b);
  task_bucket.push_back(buckets);
  const std::size_t used_tasks = task_bucket.size() - 1;
  if (line_tasks_.size() < used_tasks) line_tasks_.resize(used_tasks);
  by_place_.resize(count);
  if (bytes[buckets] > wave.text_capacity) {
    wave.text.reset();
    wave.text = std::make_unique_for_overwrite<char[]>(bytes[buckets]);
    wave.text_capacity = bytes[buckets];
  }
  wave.lines.resize(count);
  wave.files = &wave_files_;
  struct failure {
    int number = 0;
    std::uint32_t file = 0;
  };
  std::vector<failure> errors(used_tasks);
  run_parallel(used_tasks, one_file_open, [&](std::size_t task) {
    file_reader own;
    auto& [window, topic, shown] = line_tasks_[task];
    failure& error = errors[task];
    const std::size_t begin = starts[task_bucket[task]], end = starts[task_bucket[task + 1]];
    std::size_t at = bytes[task_bucket[task]];
    char* const text = wave.text.get();
    for (std::size_t p = begin; p < end; ++p)
      by_place_[p] = {place_of(sources_[first + order[p]]), order[p]};
    std::sort(by_place_.begin() + static_cast<std::ptrdiff_t>(begin),
              by_place_.begin() + static_cast<std::ptrdiff_t>(end));
    for (std::size_t p = begin; p < end; ++p) order[p] = by_place_[p].second;
    for (std::size_t p = begin; p < end; ++p) {
      const line_source& c = sources_[first + order[p]];
      help_reader* file = own.of(files_, c.file);
      bool read = file != nullptr;
      // This topic and those that follow it closely, in one read.
      std::int64_t from = c.header, to = needed_end(c);
      if (read && !window.holds(*file, from, to)) {
        std::int64_t ahead = to;
        for (std::size_t q = p + 1; q < end; ++q) {
          const line_source& next = sources_[first + order[q]];
          if (next.file != c.file || std::int64_t{next.header} - ahead > near ||
              needed_end(next) - from > most)
            break;
          ahead = std::max(ahead, needed_end(next));
        }
        read = window.hold(*file, from, to, ahead);
      }
      found_wave::line& line = wave.lines[order[p]];
      line = {.file = c.file,
              .header = c.header,
              .text_at = static_cast<std::uint32_t>(at),
              .name_length = 0,
              .summary_length = 0,
              .marks_count = 0};
      if (read) {
        raw_window view = window.view();
        std::string_view header = view.text.substr(static_cast<std::size_t>(from - view.base));
        std::size_t name_at = std::min(header.find_first_not_of(" \t", 1), header.size());
        std::string_view name = header.substr(name_at, c.name_length);
        line.name_length = static_cast<std::uint8_t>(name.size());
        at += name.copy(text + at, name.size());
        text[at++] = '\0';
        std::size_t length = 0;
        if (c.summary_length > 0 && (c.summary_cuts & scanned_topic::joined)) {
          read = topic.read(*file, c.header, shown, error.number);
          summary_place place = place_summary(shown, words_);
          length = write_summary(std::string_view(shown).substr(place.start, place.length),
                                 place.cut_before, place.cut_after, text + at);
        } else if (c.summary_length > 0) {
          std::string_view bytes = view.text.substr(
              static_cast<std::size_t>(c.summary_at - view.base), c.summary_length);
          length = write_summary(bytes, c.summary_cuts & scanned_topic::cut_before,
                                 c.summary_cuts & scanned_topic::cut_after, text + at);
        }
        std::string_view summary(text + at, length);
        line.summary_length = static_cast<std::uint8_t>(length);
        at += length;
        text[at++] = '\0';
        if (marked)
          for_each_match(summary, words_, [&](std::size_t start, std::size_t size) {
            text[at++] = static_cast<char>(start);
            text[at++] = static_cast<char>(size);
            ++line.marks_count;
          });
      }
      if (!read && error.number == 0) error.number = errno;
      if (error.number != 0) {
        error.file = c.file;
        return;
      }
    }
  });
  for (const failure& error : errors) {
    if (error.number != 0) {
      errno = error.number;
      fatal_file(files_[error.file].path.c_str());
    }
  }
  return count;
}

void search_run::each(const std::function<void(const found_text&)>& take) const {
  for (const candidate& c : found_) take({files_[c.file].index, &files_[c.file].path, c.header});
}

// Everything but the output.
void find_in(search_run& run, bool by_name) {
  run.open_files();
  run.scan();
  run.resolve();
  run.order(by_name);
}

}  // namespace

void find_texts(const std::vector<path_index>& indexes, const std::vector<std::string>& words,
                bool by_name, const std::function<void(const found_text&)>& take) {
  search_run run(indexes, words);
  find_in(run, by_name);
  run.each(take);
}

struct text_search::state {
  state(const std::vector<path_index>& indexes, const std::vector<std::string>& words)
      : run(indexes, words) {}
  ~state() {
    if (ahead.joinable()) ahead.join();
  }
  search_run run;
  std::size_t first = 0;  // of the next wave not yet made
  // The wave after the one handed out, made meanwhile on other threads,
  // its lines, and what made it fail.
  found_wave next;
  std::size_t made = 0;
  std::thread ahead;
  std::exception_ptr failed;
  // As much as two waves may take in memory at once, lines and texts. A
  // smaller first wave is not seen sooner: where the topics are spread
  // over the files, a wave of few reads them one by one, slower than the
  // lines are written, and the waits of those that follow add up to more.
  static constexpr std::size_t wave_bytes = std::size_t{16} << 20;

  // Begins the wave at first in next, on a thread of its own that fails
  // as the calling thread would.
  void begin_next(bool marked) {
    const fatal_handler on_fatal = set_thread_fatal_handler(nullptr);
    set_thread_fatal_handler(on_fatal);
    const warning_handler on_warning = set_thread_warning_handler(nullptr);
    set_thread_warning_handler(on_warning);
    ahead = std::thread([this, marked, on_fatal, on_warning, from = first] {
      set_thread_fatal_handler(on_fatal);
      set_thread_warning_handler(on_warning);
      try {
        made = run.make_lines(from, wave_bytes, marked, next);
      } catch (...) {
        failed = std::current_exception();
      }
    });
  }

  // Waits for the wave begun; what failed in it fails here.
  void finish_next() {
    ahead.join();
    if (failed) std::rethrow_exception(std::exchange(failed, nullptr));
    first += made;
  }
};

text_search::text_search(const std::vector<path_index>& indexes,
                         const std::vector<std::string>& words, bool by_name)
    : state_(std::make_unique<state>(indexes, words)) {
  find_in(state_->run, by_name);
  state_->run.keep_for_lines();
}

text_search::~text_search() = default;

bool text_search::empty() const { return state_->run.lines() == 0; }

// Each wave is made while the one before it is read: what the caller does
// with a line costs no time of the search's.
bool text_search::next_wave(bool marked, found_wave& wave) {
  state& s = *state_;
  // Without files to spare for the threads of a second wave (nor CPUs to
  // run them, or address space for their arenas), each wave is made when
  // it is asked for.
  const std::size_t spare = 2 * std::size_t{usable_cpus()} * one_file_open;
  if (!s.ahead.joinable() && (usable_threads() < 2 || free_descriptors(spare) < spare)) {
    if (s.first >= s.run.lines()) return false;
    s.first += s.run.make_lines(s.first, state::wave_bytes, marked, wave);
    return true;
  }
  if (!s.ahead.joinable()) {
    if (s.first >= s.run.lines()) return false;
    s.begin_next(marked);
  }
  s.finish_next();
  std::swap(wave, s.next);
  if (s.first < s.run.lines()) s.begin_next(marked);
  return true;
}
