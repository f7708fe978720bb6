// The topics of one stretch of a help file whose own text holds every word
// of a search: the raw bytes are searched for one of them, and only the
// topics where it may stand are read by the display rules.
//
// A file is searched in chunks, one at a time or several at once: a chunk
// gives the topics in which a match begins inside it, and so a topic that
// two chunks share may come from both (the same, in file order).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "help_reader.h"
#include "mapped_array.h"
#include "topic_text.h"

// A topic that holds every word. Compact, as a search may find millions.
// Its summary line (summarize) is kept as where its bytes stand in the
// file, to be read again when it is printed; a line that the display rules
// join from pieces apart in the file is made again from the topic instead.
struct scanned_topic {
  std::uint32_t header;      // the offset of its header piece
  std::uint32_t name_at;     // its name in the names of the scan
  std::uint32_t places;      // where a word begins in its own text
  std::uint32_t bytes;       // of its own text
  std::uint32_t summary_at;  // the offset of the summary's bytes
  std::uint8_t name_length;
  std::uint8_t summary_length;  // 0: none
  enum : std::uint8_t { cut_before = 1, cut_after = 2, joined = 4 };
  std::uint8_t summary_cuts;
  std::uint8_t held : 5;   // words the name holds, at most 31 counted
  std::uint8_t equal : 1;  // the name equals a word
};
inline constexpr std::uint32_t most_held = 31;

// What a scanner found in all of its chunks, one after another: a chunk's
// topics and names are a stretch of each. Its memory can be given back a
// chunk at a time, as what a chunk found is taken elsewhere.
struct scanned_chunks {
  mapped_array<scanned_topic> topics{false};  // name_at: in names
  mapped_array<char> names{false};
};

// Where a chunk's finds stand in its scanner's, or why there are none.
struct chunk_found {
  std::size_t first_topic = 0, topic_count = 0;
  std::size_t first_name = 0, name_bytes = 0;
  int error = 0;  // errno of a failed read; then nothing was found
};

// Searches chunks of files one after another, what they find kept in one
// place for all of them, which may outlive the scanner.
class chunk_scanner {
 public:
  chunk_scanner(const search_words& words, scanned_chunks& found);
  ~chunk_scanner();
  chunk_scanner(const chunk_scanner&) = delete;
  chunk_scanner& operator=(const chunk_scanner&) = delete;

  // Searches the bytes from begin to before end of the file that reader
  // has open (its raw reads only: several chunks may share it), in file
  // order. Only topics whose header piece an index can place (offsets
  // below 2^31, names of 1 to 31 bytes) are given. With no scan word, every
  // topic is read. Throws std::bad_alloc when what it found does not fit.
  chunk_found scan(help_reader& reader, std::int64_t begin, std::int64_t end);

 private:
  struct state;
  std::unique_ptr<state> state_;
};

// Raw bytes of a file, held from some offset on and read where asked. The
// bytes belong to the file a reader had open when they were read (its
// opening): a reader that has opened another file since, or another
// reader, has none of them.
class file_window {
 public:
  // read_size: the least to read at a time.
  explicit file_window(std::size_t read_size);

  // Whether the bytes from from to before to, or to the end of the file,
  // of the file that reader has open are held.
  bool holds(const help_reader& reader, std::int64_t from, std::int64_t to) const;

  // Holds the bytes of the file that reader has open (its raw reads only)
  // from from to before to, or to the end of the file; when it must read,
  // up to ahead. False with errno set when a read fails.
  bool hold(help_reader& reader, std::int64_t from, std::int64_t to, std::int64_t ahead = 0);

  raw_window view() const { return {std::string_view(buffer_.data(), held_), base_, at_end_}; }
  std::int64_t end() const { return base_ + static_cast<std::int64_t>(held_); }

 private:
  std::size_t read_size_;
  std::vector<char> buffer_;
  std::uint64_t opening_ = 0;  // of the file the bytes are from; 0: none
  std::int64_t base_ = 0;
  std::size_t held_ = 0;
  bool at_end_ = false;
};

// Reads the own text of topics again, one at a time.
class topic_reader {
 public:
  // The own text of the topic whose header piece is at offset in the file
  // that reader has open (its raw reads only), into shown. False when no
  // header piece is there (the file changed while it was searched), or on
  // a failed read, which sets error to its errno.
  bool read(help_reader& reader, std::int64_t offset, std::string& shown, int& error);

 private:
  file_window window_{512};
};
