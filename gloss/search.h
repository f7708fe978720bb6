// Searching the texts of topics: gloss -k.
//
// The topics are those that lookups show: for each name, the first index on
// the path whose help file still defines it. A topic matches when its own
// text (what the display rules show of it, up to before the next topic
// header piece) holds every word, ASCII case ignored. They are listed best
// first: names that hold more of the words, then a name equal to a word,
// then more places where a word begins per byte of text, then name order;
// or in name order alone.
//
// The help files are searched in chunks, on every CPU the process may use,
// for the longest run of a word without a line end; only the topics a match
// lies in are read by the display rules, and those that hold every word
// are kept when a lookup of their name finds them. Which they are, and in
// which order they come, does not depend on the number of CPUs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "index_path.h"
#include "topic_text.h"

// A topic that a search found: the index on the path whose record placed
// it, its help file, and where its header piece begins (its name is read
// there again, as the printed lines read it: the search keeps no names).
struct found_text {
  std::size_t index;
  const std::string* help_file;
  std::int64_t header;
};

// Searches as search_texts does and hands each match to take, in the order
// search_texts prints them; what take is given is valid during the call.
void find_texts(const std::vector<path_index>& indexes, const std::vector<std::string>& words,
                bool by_name, const std::function<void(const found_text&)>& take);

// The lines of gloss -k for a wave of topics, in the order of the search:
// each topic's name and the line of its text that says why it matched
// (see summarize), with the places of the matches in it. A line is 16
// bytes and its text stands in one buffer of the wave: name, NUL,
// summary, NUL, then a start and a length of each match, a byte each. The
// texts stand in the order they were read in, that of the files, not that
// of the lines. The buffers are kept from wave to wave, so that a wave
// allocates nothing and touches no fresh memory when one before it was as
// large.
struct found_wave {
  struct line {
    std::uint32_t file;    // in files
    std::uint32_t header;  // where its header piece begins
    std::uint32_t text_at;
    std::uint8_t name_length, summary_length, marks_count;
  };
  // A help file of the search, and the index on the path that names it.
  struct help_file {
    std::size_t index;
    const std::string* path;
  };
  std::vector<line> lines;
  std::unique_ptr<char[]> text;
  std::size_t text_capacity = 0;
  const std::vector<help_file>* files = nullptr;

  const char* name(const line& l) const { return text.get() + l.text_at; }
  const char* summary(const line& l) const { return name(l) + l.name_length + 1; }
  const std::uint8_t* marks(const line& l) const {
    return reinterpret_cast<const std::uint8_t*>(summary(l) + l.summary_length + 1);
  }
  const help_file& file(const line& l) const { return (*files)[l.file]; }
};

// A search whose lines are made a wave at a time, each on every CPU, in
// the order find_texts gives the matches; by_name: in name order alone.
class text_search {
 public:
  text_search(const std::vector<path_index>& indexes, const std::vector<std::string>& words,
              bool by_name);
  ~text_search();
  text_search(const text_search&) = delete;
  text_search& operator=(const text_search&) = delete;

  bool empty() const;
  // The lines of the next wave, in wave; false after the last. marked:
  // with the places of the matches in each summary.
  bool next_wave(bool marked, found_wave& wave);

 private:
  struct state;
  std::unique_ptr<state> state_;
};
