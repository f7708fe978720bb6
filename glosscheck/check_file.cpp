#include "check_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "diagnostics.h"
#include "help_reader.h"
#include "index_format.h"
#include "piece_facts.h"
#include "topic_display.h"
#include "topic_name.h"

namespace {

constexpr std::size_t longest_piece = piece_size - 1;
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// Built up piece by piece: '"' + text + '"' draws a false -Wrestrict
// warning from GCC 12.
std::string quoted(std::string_view text) {
  std::string result(1, '"');
  result.append(text).push_back('"');
  return result;
}

std::string count_of(long count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// A continuation piece of a long line that the reader takes for something
// else than text.
std::optional<std::string> misread_continuation(std::string_view piece, long column) {
  if (piece == "\n")
    return "a line of " + std::to_string(longest_piece) +
           " bytes: its line end is read as a separator";
  std::string where = "a line longer than " + std::to_string(longest_piece - 1) + " bytes: byte " +
                      std::to_string(column);
  if (is_topic_header(piece)) return where + " starts a topic header";
  if (piece.front() == '#') return where + " is read as a separator";
  return std::nullopt;
}

long lone_crs_in(std::string_view piece) {
  // The reader folds each CR LF pair into the LF: a CR left in a piece
  // ends a line alone.
  return static_cast<long>(std::count(piece.begin(), piece.end(), '\r'));
}

// The lone CRs from offset to the end of the regular file at path, counted
// by a reader of its own; nothing for a file that cannot be read twice
// (standard input from a pipe).
std::optional<long> count_lone_crs(const char* path, std::int64_t offset) {
  struct stat status;
  if (::stat(path, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  help_reader again;
  if (!again.open(path) || !again.seek(offset)) return std::nullopt;
  long count = 0;
  piece next;
  help_reader::result result;
  while ((result = again.next(next)) == help_reader::result::piece) count += lone_crs_in(next.text);
  if (result == help_reader::result::error) return std::nullopt;
  return count;
}

// Lines after the end of a topic and before the next header, which no
// lookup shows: one finding for the run, at its first line.
class unshown_run {
 public:
  // count lines from line on.
  void add(finding_output& output, long line, long count = 1) {
    if (lines_ == 0) place_ = output.reserve(line);
    lines_ += count;
  }
  void end(finding_output& output) {
    if (lines_ > 0) output.fill(place_, count_of(lines_, "line") + " that no lookup shows");
    lines_ = 0;
  }

 private:
  long lines_ = 0;
  finding_output::place place_ = 0;
};

// The findings of one file, piece by piece. Its cache lines are its own:
// workers write the pipeline's beside it all the time.
class alignas(64) file_check {
 public:
  file_check(const char* path, definitions& defined, finding_output& output)
      : path_(path), defined_(defined), output_(output) {}

  void check(const piece& next) { check(next, traits_of(next.text)); }
  void check(const piece& next, const piece_traits& traits);
  // What check does for count ordinary lines (piece_facts.h), each one
  // piece, that begin at the next line.
  void check_ordinary_lines(long count);
  // The named header pieces to come, in order, with their names' hashes.
  void use_named(std::span<const named_header> named) {
    named_ = named;
    have_named_ = true;
  }
  // Settles the findings that wait for what follows: the end of the file
  // follows.
  void finish();

 private:
  void check_line(std::string_view text, std::int64_t offset, const piece_traits& traits);
  void check_lone_crs(std::string_view text, std::int64_t offset);
  void begin_topic(std::string_view header, std::string_view name, bool begins_line);
  bool check_header(std::string_view header, std::string_view name, bool begins_line);
  std::optional<std::string> define(std::string_view name);
  void settle_lone_crs();

  const char* path_;
  definitions& defined_;
  finding_output& output_;
  std::span<const named_header> named_;
  bool have_named_ = false;

  long line_ = 0;
  long column_ = 1;             // of the next piece on its line
  bool line_reported_ = false;  // a long line or a NUL is reported once a line
  bool nul_reported_ = false;
  bool in_topic_ = false;  // else in a run of lines that no lookup shows
  topic_rules rules_;
  unshown_run run_;
  // While a topic that lookups show is read: its name, and the place of the
  // finding that its text runs into the next header.
  std::string shown_name_;
  std::optional<finding_output::place> runs_on_;
  // A '#' line in that topic, which the reader skips: a finding when text
  // of the topic follows it.
  std::optional<finding_output::place> hidden_hash_;
  // The first line with a lone CR, and the count so far when it could not
  // be counted ahead.
  std::optional<finding_output::place> lone_cr_;
  long lone_crs_ = 0;
  bool lone_crs_settled_ = false;
};

void file_check::check(const piece& next, const piece_traits& traits) {
  std::string_view text = next.text;
  bool begins_line = column_ == 1;
  check_line(text, next.offset, traits);
  column_ = text.back() == '\n' ? 1 : column_ + static_cast<long>(text.size());

  // Only a header with a name opens a topic for the reader.
  std::string_view name = text.substr(traits.name_start, traits.name_size);
  bool opens_topic = traits.header && !name.empty();
  if (hidden_hash_) {
    if (!opens_topic && !is_separator(text))
      output_.fill(*hidden_hash_, "this # line is a separator: readers do not see it");
    else
      output_.drop(*hidden_hash_);
    hidden_hash_.reset();
  }

  if (next.offset == 0 && text.starts_with(byte_order_mark) &&
      is_topic_header(text.substr(byte_order_mark.size()))) {
    // The reader sees text, not a header; what follows is the hidden
    // topic's, covered by this finding.
    output_.add(line_, "a byte order mark hides the header " +
                           quoted(topic_name(text.substr(byte_order_mark.size()))) +
                           ": save the file without one");
    in_topic_ = true;
    rules_ = topic_rules();
  } else if (opens_topic || (traits.header && !runs_on_)) {
    begin_topic(text, name, begins_line);
  } else if (in_topic_) {
    // A header without a name opens no topic: a topic that lookups show
    // shows it as text and runs on.
    if (traits.header) output_.add(line_, "a topic header without a name");
    switch (rules_.next(text)) {
      case topic_rules::step::show: break;
      case topic_rules::step::skip:
        if (begins_line && runs_on_) hidden_hash_ = output_.reserve(line_);
        break;
      case topic_rules::step::end:
        in_topic_ = false;
        if (runs_on_) output_.drop(*runs_on_);
        runs_on_.reset();
        break;
    }
  } else if (begins_line && !is_separator(text)) {
    run_.add(output_, line_);
  }
}

void file_check::check_ordinary_lines(long count) {
  // Each is shown text or one more line that no lookup shows.
  if (hidden_hash_) {
    output_.fill(*hidden_hash_, "this # line is a separator: readers do not see it");
    hidden_hash_.reset();
  }
  if (!in_topic_) run_.add(output_, line_ + 1, count);
  line_ += count;
  line_reported_ = nul_reported_ = false;
}

// The findings of a piece about its line: a continuation misread, a NUL,
// a lone CR.
void file_check::check_line(std::string_view text, std::int64_t offset,
                            const piece_traits& traits) {
  if (column_ == 1) {
    ++line_;
    line_reported_ = nul_reported_ = false;
  } else if (!line_reported_) {
    if (auto misread = misread_continuation(text, column_)) {
      output_.add(line_, *misread);
      line_reported_ = true;
    }
  }
  if (!nul_reported_ && traits.nul) {
    output_.add(line_, "a NUL byte: the rest of the line is not shown");
    nul_reported_ = true;
  }
  if (traits.cr) check_lone_crs(text, offset);
}

// One finding for the file at its first lone CR. A regular file is counted
// ahead by a second reader, so that nothing waits for the count; other
// input is counted on the way and the finding waits for the end.
void file_check::check_lone_crs(std::string_view text, std::int64_t offset) {
  if (lone_crs_settled_) return;
  if (!lone_cr_) {
    lone_cr_ = output_.reserve(line_);
    if (std::optional<long> count = count_lone_crs(path_, offset)) {
      lone_crs_ = *count;
      settle_lone_crs();
      return;
    }
  }
  lone_crs_ += lone_crs_in(text);
}

void file_check::begin_topic(std::string_view header, std::string_view name, bool begins_line) {
  run_.end(output_);
  if (runs_on_) {
    output_.fill(*runs_on_, "topic " + quoted(shown_name_) + " shows the header of " +
                                quoted(name) + " (line " + std::to_string(line_) +
                                "): a second separator ends a topic");
    runs_on_.reset();
  }
  in_topic_ = true;
  rules_ = topic_rules();
  if (check_header(header, name, begins_line)) {
    shown_name_ = name;
    runs_on_ = output_.reserve(line_);
  }
}

// The findings of a topic header piece and its name: how it shows, and whether its name
// is indexed and shown. True when lookups show this topic.
bool file_check::check_header(std::string_view header, std::string_view name, bool begins_line) {
  // A name right after the colon has no blank before it.
  if (begins_line && !name.empty() && name.data() == header.data() + 1) {
    std::string_view shows = shown_header(header);
    output_.add(line_, "no blank after the colon: the header shows as " +
                           quoted(shows.substr(0, shows.find('\n'))));
  }
  if (name.empty()) {
    output_.add(line_, "a topic header without a name");
  } else if (name.size() >= name_size) {
    output_.add(line_, quoted(name) + " has " + std::to_string(name_size) +
                           " or more bytes: it is not indexed");
  } else if (auto first = define(name)) {
    output_.add(line_,
                quoted(name) + " is already defined at " + *first + "; this one is never shown");
  } else {
    return true;
  }
  return false;
}

std::optional<std::string> file_check::define(std::string_view name) {
  if (!have_named_) return defined_.define(name, line_);
  // Entered ahead: only its place is left.
  const named_header& entered = named_.front();
  named_ = named_.subspan(1);
  return defined_.place(entered.first, entered.is_first, line_);
}

void file_check::settle_lone_crs() {
  output_.fill(*lone_cr_, "lines end in CR alone: the file reads as one line (" +
                              count_of(lone_crs_, "line") + ")");
  lone_crs_settled_ = true;
}

void file_check::finish() {
  run_.end(output_);
  if (runs_on_) output_.drop(*runs_on_);
  if (hidden_hash_) output_.drop(*hidden_hash_);  // the end of the file follows it
  if (lone_cr_ && !lone_crs_settled_) settle_lone_crs();
}

// A regular file is cut into chunks that go through three steps: workers
// scan chunks side by side for their facts (piece_facts.h); one worker at
// a time enters the names of the next chunk scanned, in file order; and the
// calling thread checks, in file order, the chunks entered. The chunks cut
// and not yet checked are at most a few for each worker, and their size
// follows the facts that the last ones held, so that the facts in memory
// stay near facts_bound. With one worker, the caller takes every step.
class chunk_pipeline {
 public:
  chunk_pipeline(const char* path, help_reader& first, std::int64_t size, definitions& defined,
                 worker_pool& pool)
      : path_(path),
        size_(size),
        defined_(defined),
        pool_(pool),
        slots_(pool.most_workers() + 2),
        first_(first),
        readers_(pool.most_workers()) {}

  // False (errno set) when a read fails; the facts before it are checked.
  bool run(file_check& check);

 private:
  struct alignas(64) slot {  // alone on its cache lines, which its scan writes
    chunk_facts facts;
    bool scanned = false;
  };

  bool cut(std::size_t& number);
  help_reader* reader_of(unsigned worker);
  bool can_enter() const;
  std::size_t free_slots() const { return last_cut_ ? 0 : checked_ + slots_.size() - cut_; }
  void scan(std::size_t number, unsigned worker, std::unique_lock<std::mutex>& lock);
  void enter_next(std::unique_lock<std::mutex>& lock);
  void work(unsigned worker);
  bool check_all(file_check& check);
  void learn_size(const chunk_facts& facts);
  static void check_facts(file_check& check, const chunk_facts& chunk);

  static constexpr std::size_t facts_bound = std::size_t{8} << 20;
  static constexpr std::int64_t least_chunk = std::int64_t{16} << 10;
  static constexpr std::int64_t most_chunk = std::int64_t{4} << 20;

  const char* path_;
  std::int64_t size_;
  definitions& defined_;
  worker_pool& pool_;
  std::vector<slot> slots_;  // chunk n in slot n % size
  // The caller's reader of the file, and the other workers', each opened
  // when its worker first scans and touched by it alone.
  help_reader& first_;
  std::vector<std::unique_ptr<help_reader>> readers_;

  alignas(64) std::mutex mutex_;  // and what it guards, on lines of their own
  std::condition_variable checker_wakes_, worker_wakes_;
  std::size_t cut_ = 0;                     // chunks cut so far...
  std::size_t entered_ = 0;                 // ...their names entered...
  std::size_t checked_ = 0;                 // ...and checked, their slots free again
  std::int64_t next_ = 0;                   // where the next chunk begins
  std::int64_t chunk_bytes_ = least_chunk;  // until the facts of a chunk tell more
  bool last_cut_ = false;
  bool entering_ = false;
  bool stopped_ = false;  // no chunk is to be cut or entered any more
  // Who waits: a wake-up costs more than a check.
  bool checker_waits_ = false;
  unsigned workers_waiting_ = 0;
};

// Under the lock: cuts the next chunk into its slot, if one is free.
bool chunk_pipeline::cut(std::size_t& number) {
  if (last_cut_ || stopped_ || cut_ >= checked_ + slots_.size()) return false;
  number = cut_++;
  chunk_facts& chunk = slots_[number % slots_.size()].facts;
  chunk.begin = next_;
  if (size_ - next_ <= chunk_bytes_) {
    chunk.end = std::numeric_limits<std::int64_t>::max();  // a file that grows is read to its end
    last_cut_ = true;
  } else {
    chunk.end = next_ = next_ + chunk_bytes_;
  }
  return true;
}

bool chunk_pipeline::can_enter() const {
  return !entering_ && !stopped_ && entered_ < cut_ && slots_[entered_ % slots_.size()].scanned;
}

// The reader of worker's own; nothing (errno set) when it cannot open the
// file as a regular file again.
help_reader* chunk_pipeline::reader_of(unsigned worker) {
  if (worker == 0) return &first_;
  std::unique_ptr<help_reader>& reader = readers_[worker];
  if (!reader) {
    auto opened = std::make_unique<help_reader>();
    switch (opened->open_regular(path_)) {
      case help_reader::open_result::opened: reader = std::move(opened); break;
      case help_reader::open_result::failed: return nullptr;
      case help_reader::open_result::not_a_file: errno = EINVAL; return nullptr;
    }
  }
  return reader.get();
}

// Scans chunk number outside the lock, which is held before and after.
void chunk_pipeline::scan(std::size_t number, unsigned worker, std::unique_lock<std::mutex>& lock) {
  bool more = !last_cut_;
  slot& into = slots_[number % slots_.size()];
  lock.unlock();
  if (more && worker != 0) pool_.add_worker();
  if (help_reader* reader = reader_of(worker)) {
    scan_chunk(*reader, into.facts);
  } else {
    into.facts.facts.clear();
    into.facts.named.clear();
    into.facts.error = errno;
  }
  lock.lock();
  into.scanned = true;  // a worker done with a step looks for the next: no one waits for this
}

// Enters the names of the next chunk outside the lock.
void chunk_pipeline::enter_next(std::unique_lock<std::mutex>& lock) {
  entering_ = true;
  chunk_facts& chunk = slots_[entered_ % slots_.size()].facts;
  lock.unlock();
  // The slot of a name a few headers on is fetched while this one is
  // entered.
  constexpr std::size_t fetch_ahead = 8;
  std::span<named_header> named = chunk.named;
  for (std::size_t i = 0; i < named.size(); ++i) {
    if (i + fetch_ahead < named.size()) defined_.prefetch(named[i + fetch_ahead].hash);
    named_header& header = named[i];
    const piece_fact& fact = chunk.facts[header.fact];
    std::string_view name = chunk.text(fact).substr(fact.traits.name_start, fact.traits.name_size);
    header.first = defined_.enter(name, header.hash, header.is_first);
  }
  lock.lock();
  entering_ = false;
  ++entered_;
  // Names after a failed read are not the file's: none is entered.
  if (chunk.error != 0) stopped_ = true;
  if (checker_waits_) checker_wakes_.notify_one();
}

void chunk_pipeline::work(unsigned worker) {
  std::unique_lock lock(mutex_);
  for (;;) {
    std::size_t number;
    if (can_enter()) {
      enter_next(lock);
    } else if (cut(number)) {
      // Workers wake one another while slots are free: the checker wakes
      // only the first.
      if (workers_waiting_ > 0 && free_slots() > 0) worker_wakes_.notify_one();
      scan(number, worker, lock);
    } else if (stopped_ || (last_cut_ && entered_ == cut_)) {
      return;
    } else {
      ++workers_waiting_;
      worker_wakes_.wait(lock);
      --workers_waiting_;
    }
  }
}

// Under the lock: chunk sizes for about facts_bound of facts in all slots.
void chunk_pipeline::learn_size(const chunk_facts& facts) {
  if (facts.end == std::numeric_limits<std::int64_t>::max()) return;
  double per_byte = static_cast<double>(std::max<std::size_t>(facts.bytes(), 1)) /
                    static_cast<double>(facts.end - facts.begin);
  double wanted = static_cast<double>(facts_bound / slots_.size()) / per_byte;
  chunk_bytes_ = std::clamp(static_cast<std::int64_t>(std::min(wanted, 2.0 * chunk_bytes_)),
                            least_chunk, most_chunk);
}

bool chunk_pipeline::check_all(file_check& check) {
  // One more worker, if the file has more than one chunk; it starts more.
  if (size_ > chunk_bytes_) pool_.add_worker();
  bool alone = pool_.size() == 1;
  std::unique_lock lock(mutex_);
  while (checked_ < cut_ || !last_cut_) {
    std::size_t number;
    if (checked_ < entered_) {
      slot& next = slots_[checked_ % slots_.size()];
      lock.unlock();
      check_facts(check, next.facts);
      lock.lock();
      next.scanned = false;
      ++checked_;
      // Waking a worker costs the checker more than a check: it wakes one
      // for half the slots at once.
      if (workers_waiting_ > 0 && free_slots() >= slots_.size() / 2) worker_wakes_.notify_one();
      if (next.facts.error != 0) {
        errno = next.facts.error;
        return false;
      }
      learn_size(next.facts);
    } else if (alone && can_enter()) {
      enter_next(lock);
    } else if (alone && cut(number)) {
      scan(number, 0, lock);
    } else {
      checker_waits_ = true;
      checker_wakes_.wait(lock);
      checker_waits_ = false;
    }
  }
  return true;
}

bool chunk_pipeline::run(file_check& check) {
  bool read = true;
  int error = 0;
  pool_.run([&](unsigned worker) {
    if (worker != 0) return work(worker);
    read = check_all(check);
    error = errno;
    std::lock_guard lock(mutex_);
    stopped_ = true;
    worker_wakes_.notify_all();
  });
  errno = error;
  return read;
}

void chunk_pipeline::check_facts(file_check& check, const chunk_facts& chunk) {
  // An ordinary piece is checked as any text of its size and line end.
  static constexpr std::string_view ordinary_text =
      "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
      "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\n";
  static_assert(ordinary_text.size() == piece_size);
  check.use_named(chunk.named);
  for (const piece_fact& fact : chunk.facts) {
    switch (fact.what) {
      case piece_fact::kind::ordinary_lines:
        check.check_ordinary_lines(fact.offset_or_count);
        break;
      case piece_fact::kind::ordinary: {
        piece next{fact.ends_line ? ordinary_text.substr(piece_size - fact.size)
                                  : ordinary_text.substr(0, fact.size),
                   1};
        for (std::int64_t i = 0; i < fact.offset_or_count; ++i) check.check(next, {});
        break;
      }
      case piece_fact::kind::text:
        check.check({chunk.text(fact), fact.offset_or_count}, fact.traits);
        break;
    }
  }
}

// Checks a regular file through chunk_pipeline; false (errno set) on a
// failure, when the file could not be opened or lost its type.
std::optional<bool> check_regular(const char* path, definitions& defined, worker_pool& pool,
                                  file_check& check) {
  help_reader reader;
  switch (reader.open_regular(path)) {
    case help_reader::open_result::opened: break;
    case help_reader::open_result::failed: return false;
    case help_reader::open_result::not_a_file: return std::nullopt;
  }
  std::int64_t size = reader.size();
  if (size < 0) return false;
  return chunk_pipeline(path, reader, size, defined, pool).run(check);
}

bool is_regular(const char* path) {
  struct stat status;
  return ::stat(path, &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

bool check_file(const char* path, const std::string& shown_path, definitions& defined,
                finding_output& output, worker_pool& pool) {
  output.begin_file(shown_path);
  defined.begin_file(shown_path);
  if (is_regular(path)) {
    file_check check(path, defined, output);
    if (std::optional<bool> read = check_regular(path, defined, pool, check)) {
      check.finish();
      if (!*read) warn_file(shown_path.c_str());
      return *read;
    }
  }
  help_reader reader;
  if (!reader.open(path)) {
    warn_file(shown_path.c_str());
    return false;
  }
  file_check check(path, defined, output);
  piece next;
  help_reader::result result;
  while ((result = reader.next(next)) == help_reader::result::piece) check.check(next);
  check.finish();
  if (result == help_reader::result::error) {
    warn_file(shown_path.c_str());
    return false;
  }
  return true;
}
