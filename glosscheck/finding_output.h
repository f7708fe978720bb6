// The findings of a run, printed on standard output as "path:line:
// message" lines, in file and line order, as soon as no earlier finding can
// still come.
//
// Most findings are known when their line is read. A few name a line
// before the one where they become known (a run of lines counted up to its
// end, a topic whose text runs into a later header): such a finding takes
// its place when its line is read, and its words, or its removal, later.
// Only the findings behind a place still waiting are held: those in memory
// up to a bound, the rest in a temporary file, so that memory does not grow
// with the findings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <string_view>

class finding_output {
 public:
  using place = std::uint64_t;

  finding_output() = default;
  finding_output(const finding_output&) = delete;
  finding_output& operator=(const finding_output&) = delete;
  ~finding_output();

  // The file whose findings come next, as they name it.
  void begin_file(std::string_view shown_path);

  // A finding at line, no earlier than any finding or place before it.
  void add(long line, std::string_view message);

  // A place at line, as for add, for a finding whose words come later
  // through fill, or that drop takes back.
  place reserve(long line);
  void fill(place at, std::string_view message);
  void drop(place at);

  // Whether any finding was made, held or printed.
  bool any() const { return any_; }

 private:
  struct entry {
    place id;
    bool waiting;
    long line;
    std::string text;  // the whole output line once it is known
  };

  std::string line_start(long line) const;
  entry& find(place at);
  void print_ready();
  void spill_behind_front();
  void print_spilled();

  std::string shown_path_;
  std::string printed_;     // the finding being printed
  std::deque<entry> held_;  // behind the first place that waits
  std::size_t held_bytes_ = 0;
  place next_id_ = 0;
  bool any_ = false;
  // The findings that follow held_.front() and come before held_[1],
  // moved out of memory.
  std::FILE* spill_ = nullptr;
  std::size_t spilled_bytes_ = 0;
};
