// The notices of a build that do not end it, on standard error, in scan
// order: each name defined again, and each name too long for the index.
//
// The workers hand in their finds a batch at a time (a part of one chunk,
// see topic_batches), and the notices of a batch are told as soon as every
// batch before it in scan order has been told and its own names are in the
// table of names: only then is it known which of its first definitions
// came second. So the notices are never all kept: what waits is bounded by
// the batches in flight, and a worker that runs too far ahead waits too.
// Nothing is told after a batch that ended in a failure; the failure is
// what finish gives.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "index_format.h"
#include "scan_results.h"

// What a batch leaves to be told.
struct batch_notes {
  std::uint64_t chunk = 0;  // the number of its chunk in scan order
  bool last = false;        // the chunk's last batch
  bool any = false;         // it holds a header, from low to high
  input_place low, high;
  std::int32_t file = 0;  // of its chunk
  // By the batch's own number of each of its names, numbered as first met:
  std::vector<std::int32_t> first_offsets;  // in ascending order
  std::vector<char> redefined;              // that first definition came second
  std::vector<std::uint32_t> name_at;       // 1 + where in names, once it has a notice
  std::string names;                        // each a length byte and its bytes
  // The batch's headers in scan order, as words: the kind in the top two
  // bits, a number below (see the enum).
  std::vector<std::uint32_t> events;
  std::string too_long;  // the too-long names in order, each a length byte and its bytes
  scan_stop stop;        // the failure that ended the chunk here
  bool lost = false;     // its names could not be entered: its notices are not told
  bool entered = false;
  std::size_t counted = 0;  // its bytes, as counted in flight

  enum event : std::uint32_t {
    new_names = 0u << 30,       // the next n names, each met for the first time
    again = 1u << 30,           // name n met again
    repeated = 2u << 30,        // the last name met again, n more times
    too_long_names = 3u << 30,  // the next n too-long names
  };
  static constexpr std::uint32_t kind_mask = 3u << 30;
  static constexpr std::uint32_t most = (1u << 30) - 1;  // the largest n of one word

  std::size_t bytes() const;
  void clear();
  // Keeps name as that of the batch's name number, unless it has one.
  void keep_name(std::uint32_t number, std::string_view name);
};

class notice_queue {
 public:
  notice_queue();
  ~notice_queue();
  notice_queue(const notice_queue&) = delete;
  notice_queue& operator=(const notice_queue&) = delete;

  // Empty notes for a batch, of a batch told before where there is one, so
  // that their memory is used again rather than asked anew.
  std::unique_ptr<batch_notes> fresh_notes();
  // Takes the notes of the next batch of their chunk, before its names
  // are entered, so that later entries can mark them.
  batch_notes* add(std::unique_ptr<batch_notes> notes);
  // The names of notes are entered. seconds are the first definitions, in
  // notes or in batches after it, that turned out to come second: each a
  // name at its place. Tells what can be told.
  void entered(batch_notes* notes, std::span<const topic_record> seconds);
  // Waits while the notes in flight are many, unless chunk is the next one
  // to be told (whose worker must never wait).
  void wait_for_room(std::uint64_t chunk);

  // Once every chunk handed out has been added whole: tells the rest, and
  // gives the failure that stops the build there, if any.
  scan_stop finish();

 private:
  class lines;
  void tell_ready(std::unique_lock<std::mutex>& lock);
  void tell(const batch_notes& notes);
  void mark(const topic_record& second);

  std::unique_ptr<lines> lines_;
  std::mutex mutex_;
  std::condition_variable told_;
  std::map<std::uint64_t, std::deque<std::unique_ptr<batch_notes>>> chunks_;  // not yet told
  std::map<input_place, batch_notes*> by_place_;  // the same, with a header, by low
  bool telling_ = false;  // a thread is telling batches taken out of chunks_
  std::mutex spare_mutex_;
  std::vector<std::unique_ptr<batch_notes>> spare_;  // told, to be used again
  std::uint64_t next_chunk_ = 0;
  std::size_t bytes_ = 0;  // of the notes not yet told
  bool stopped_ = false;
  scan_stop stop_;
};
