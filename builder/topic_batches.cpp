#include "topic_batches.h"

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// A batch's bounds: some 200 KiB of notes at most, and 160 KiB of names in
// the worker's own table. A chunk of distinct names of a usual length is a
// few batches.
constexpr std::size_t most_names = std::size_t{1} << 12;
constexpr std::size_t most_events = std::size_t{1} << 14;
constexpr std::size_t most_too_long_bytes = std::size_t{1} << 16;
// At most half full, so that a probe seldom looks at more than one name.
constexpr std::size_t slot_count = 2 * most_names;

}  // namespace

topic_batches::topic_batches(name_table& names, notice_queue& queue)
    : names_(names), queue_(queue) {}

void topic_batches::begin(std::uint64_t chunk, std::int32_t file) {
  file_ = file;
  chunk_ = chunk;
  notes_ = queue_.fresh_notes();
  notes_->chunk = chunk;
  notes_->file = file_;
}

// Counts new names and too-long names in runs, and a name met again and
// again in a row as one word and a count.
void topic_batches::add_event(std::uint32_t kind, std::uint32_t number) {
  std::vector<std::uint32_t>& events = notes_->events;
  std::uint32_t last = events.empty() ? ~0u : events.back();
  bool last_counts = (last & batch_notes::most) < batch_notes::most;
  if (kind != batch_notes::again) {
    if ((last & batch_notes::kind_mask) == kind && last_counts)
      ++events.back();
    else
      events.push_back(kind | 1);
    return;
  }
  std::uint32_t word = batch_notes::again | number;
  if (last == word)
    events.push_back(batch_notes::repeated | 1);
  else if ((last & batch_notes::kind_mask) == batch_notes::repeated && last_counts &&
           events[events.size() - 2] == word)
    ++events.back();
  else
    events.push_back(word);
}

void topic_batches::seen(const input_place& place) {
  if (!notes_->any) notes_->low = place;
  notes_->high = place;
  notes_->any = true;
}

bool topic_batches::full() const {
  return records_.size() >= most_names || notes_->events.size() >= most_events ||
         notes_->too_long.size() >= most_too_long_bytes;
}

bool topic_batches::topic(std::string_view name, std::int32_t file, std::int32_t offset) {
  if (slots_.empty()) {
    if (!slots_.resize(slot_count, false)) return false;
    std::memset(slots_.data(), 0, slot_count * sizeof(std::uint32_t));  // see name_table's slots
  }
  topic_record record = topic_record_of(name, file, offset);
  std::uint64_t hash = names_.hash(record);
  std::size_t at = hash & (slot_count - 1);
  for (; slots_[at] != 0; at = (at + 1) & (slot_count - 1)) {
    std::uint32_t number = slots_[at] - 1;
    if (hashes_[number] == hash && same_name(records_[number], record)) {
      add_event(batch_notes::again, number);
      // The numbers' notes are made at the close, but for names met again.
      if (notes_->name_at.size() <= number) notes_->name_at.resize(records_.size());
      notes_->keep_name(number, name);
      seen({file, offset});
      if (full()) close(false);
      return true;
    }
  }
  if (!records_.push_back(record) || !hashes_.push_back(hash) ||
      !slot_of_.push_back(static_cast<std::uint32_t>(at)))
    return false;
  slots_[at] = static_cast<std::uint32_t>(records_.size());
  add_event(batch_notes::new_names, 0);
  seen({file, offset});
  if (full()) close(false);
  return true;
}

bool topic_batches::too_long(std::string_view name, input_place) {
  notes_->too_long += static_cast<char>(name.size());
  notes_->too_long += name;
  add_event(batch_notes::too_long_names, 0);
  if (full()) close(false);
  return true;
}

void topic_batches::finish(const scan_stop& stop) {
  notes_->stop = stop;
  close(true);
}

// Enters the batch's names and hands its notes to the queue; a batch that
// is not its chunk's last is followed by the next.
void topic_batches::close(bool last) {
  std::unique_ptr<batch_notes> notes = std::move(notes_);
  notes->last = last;
  std::size_t count = records_.size();
  notes->first_offsets.resize(count);
  for (std::size_t i = 0; i < count; ++i) notes->first_offsets[i] = records_[i].offset;
  notes->redefined.resize(count);
  notes->name_at.resize(count);
  batch_notes* added = queue_.add(std::move(notes));

  entries_.resize(count);
  seconds_.clear();
  if (names_.enter(records_.all(), hashes_.all(), entries_, by_shard_)) {
    for (std::size_t i = 0; i < count; ++i) {
      if (entries_[i].earlier) seconds_.push_back(records_[i]);
      if (entries_[i].displaced) {
        topic_record second = records_[i];
        second.file_number = entries_[i].later.file;
        second.offset = static_cast<std::int32_t>(entries_[i].later.offset);
        seconds_.push_back(second);
      }
    }
  } else if (added->stop.what == scan_stop::kind::none || added->low < added->stop.place) {
    // Out of memory for the table: the build ends before this batch.
    added->stop = {scan_stop::kind::plain, added->low, errno};
    added->lost = true;
    added->events.clear();
  }
  queue_.entered(added, seconds_);

  for (std::uint32_t at : slot_of_.all()) slots_[at] = 0;
  records_.resize(0);
  hashes_.resize(0);
  slot_of_.resize(0);
  if (last) return;
  begin(chunk_, file_);
  queue_.wait_for_room(chunk_);
}
