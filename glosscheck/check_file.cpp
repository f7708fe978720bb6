#include "check_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

#include "diagnostics.h"
#include "help_reader.h"
#include "index_format.h"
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
  void add(finding_output& output, long line) {
    if (lines_++ == 0) place_ = output.reserve(line);
  }
  void end(finding_output& output) {
    if (lines_ > 0) output.fill(place_, count_of(lines_, "line") + " that no lookup shows");
    lines_ = 0;
  }

 private:
  long lines_ = 0;
  finding_output::place place_ = 0;
};

// The findings of one file, piece by piece.
class file_check {
 public:
  file_check(const char* path, definitions& defined, finding_output& output)
      : path_(path), defined_(defined), output_(output) {}

  void check(const piece& next);
  // Settles the findings that wait for what follows: the end of the file
  // follows.
  void finish();

 private:
  void check_line(std::string_view text, std::int64_t offset);
  void check_lone_crs(std::string_view text, std::int64_t offset);
  void begin_topic(std::string_view header, bool begins_line);
  bool check_header(std::string_view header, std::string_view name, bool begins_line);
  void settle_lone_crs();

  const char* path_;
  definitions& defined_;
  finding_output& output_;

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

void file_check::check(const piece& next) {
  std::string_view text = next.text;
  bool begins_line = column_ == 1;
  check_line(text, next.offset);
  column_ = text.back() == '\n' ? 1 : column_ + static_cast<long>(text.size());

  // Only a header with a name opens a topic for the reader.
  bool opens_topic = is_topic_header(text) && !topic_name(text).empty();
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
  } else if (opens_topic || (is_topic_header(text) && !runs_on_)) {
    begin_topic(text, begins_line);
  } else if (in_topic_) {
    // A header without a name opens no topic: a topic that lookups show
    // shows it as text and runs on.
    if (is_topic_header(text)) output_.add(line_, "a topic header without a name");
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

// The findings of a piece about its line: a continuation misread, a NUL,
// a lone CR.
void file_check::check_line(std::string_view text, std::int64_t offset) {
  if (column_ == 1) {
    ++line_;
    line_reported_ = nul_reported_ = false;
  } else if (!line_reported_) {
    if (auto misread = misread_continuation(text, column_)) {
      output_.add(line_, *misread);
      line_reported_ = true;
    }
  }
  if (!nul_reported_ && text.find('\0') != std::string_view::npos) {
    output_.add(line_, "a NUL byte: the rest of the line is not shown");
    nul_reported_ = true;
  }
  check_lone_crs(text, offset);
}

// One finding for the file at its first lone CR. A regular file is counted
// ahead by a second reader, so that nothing waits for the count; other
// input is counted on the way and the finding waits for the end.
void file_check::check_lone_crs(std::string_view text, std::int64_t offset) {
  if (lone_crs_settled_ || text.find('\r') == std::string_view::npos) return;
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

void file_check::begin_topic(std::string_view header, bool begins_line) {
  run_.end(output_);
  std::string_view name = topic_name(header);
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
  } else if (auto first = defined_.define(name, line_)) {
    output_.add(line_,
                quoted(name) + " is already defined at " + *first + "; this one is never shown");
  } else {
    return true;
  }
  return false;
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

}  // namespace

bool check_file(const char* path, const std::string& shown_path, definitions& defined,
                finding_output& output) {
  output.begin_file(shown_path);
  defined.begin_file(shown_path);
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
