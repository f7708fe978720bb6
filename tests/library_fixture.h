// The indexes that the library's tests open, in a scratch folder (DIR in
// messages), and what its queries give, as lines to compare.
//
//   one/lib.idx     a.hlp: open, close, Open      two/b.idx   b.hlp: open, seek
//   empty.idx       no topics                      odd.idx     a name of quotes, * and $( )
//   bad/magic.idx   no index magic                 bad/cut.idx shorter than its header says
//   damaged/record.idx  a record whose file number names no file
//   changed/c.idx   its help file edited since     missing/m.idx  its help file removed
//   lang/en.idx, lang/de/de.idx  open, in two languages
//   slot/slot.idx   a file slot without its NUL
//   fifo            a FIFO without a writer
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "gloss.h"
#include "run_program.h"

struct looked_up {
  int status;
  int error;                        // errno after a failure
  std::vector<std::string> topics;  // "name@index:line\n" and the text, the index under DIR
  std::vector<std::string> places;  // "name@index"
};

struct named {
  int status;
  std::vector<std::string> names;
};

class library_fixture {
 public:
  library_fixture();

  // A path under the folder.
  std::string at(const std::string& relative) const;
  // A colon-separated list of paths under the folder, each made whole.
  std::string path_of(const std::string& elements) const;
  // A message with the folder shown as DIR.
  std::string shown(const std::string& message) const;

  // The indexes opened, null when they cannot be.
  gloss* open(const std::vector<std::string>& indexes, unsigned flags = 0) const;

  looked_up lookup(const gloss* g, const char* word, unsigned flags) const;
  looked_up search(const gloss* g, const std::vector<std::string>& words, unsigned flags = 0) const;
  // gloss_lookup_words: its status, and what each word's iterator gives
  // (GLOSS_NOT_FOUND for a word without one).
  std::pair<int, std::vector<looked_up>> lookup_words(const gloss* g,
                                                      const std::vector<std::string>& words,
                                                      unsigned flags) const;
  named names(const gloss* g, const char* prefix) const;
  named suggest(const gloss* g, const char* word, std::size_t max) const;
  // "name@index:help_file" of each record; "index:help_file" of each file.
  named records(const gloss* g, const char* prefix) const;
  named files(const gloss* g) const;

 private:
  named drain_names(int status, gloss_iter* it) const;
  named drain_places(int status, gloss_iter* it) const;
  looked_up drain_topics(int status, gloss_iter* it) const;
  scratch_dir dir_;
};

// A colon-separated list, split.
std::vector<std::string> split_elements(const std::string& list);

// An environment variable set while it lives, and restored.
class scoped_env {
 public:
  scoped_env(const char* name, const std::string& value);
  ~scoped_env();
  scoped_env(const scoped_env&) = delete;
  scoped_env& operator=(const scoped_env&) = delete;

 private:
  std::string name_;
  bool was_set_;
  std::string old_;
};
