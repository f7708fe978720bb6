#include "notices.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

namespace {

// Notes in flight beyond this make a worker that is ahead wait: a few
// chunks' worth of notices for every worker, which only a help file of
// little but redefinitions fills.
constexpr std::size_t most_bytes_in_flight = std::size_t{16} << 20;

}  // namespace

std::size_t batch_notes::bytes() const {
  return sizeof *this + first_offsets.size() * sizeof(std::int32_t) + redefined.size() +
         name_at.size() * sizeof(std::uint32_t) + names.size() +
         events.size() * sizeof(std::uint32_t) + too_long.size();
}

void batch_notes::clear() {
  chunk = 0;
  last = any = lost = entered = false;
  counted = 0;
  low = high = {};
  file = 0;
  first_offsets.clear();
  redefined.clear();
  name_at.clear();
  names.clear();
  events.clear();
  too_long.clear();
  stop = {};
}

void batch_notes::keep_name(std::uint32_t number, std::string_view name) {
  if (name_at[number] != 0) return;
  name_at[number] = static_cast<std::uint32_t>(names.size() + 1);
  names += static_cast<char>(name.size());
  names += name;
}

// Notices can come by the million: they are put together here and handed
// to the stream in large blocks.
class notice_queue::lines {
 public:
  ~lines() { flush(); }
  void add(std::string_view name, std::string_view what) {
    if (used_ + 1 + name.size() + what.size() > text_.size()) flush();
    text_[used_++] = '"';
    used_ += name.copy(&text_[used_], name.size());
    used_ += what.copy(&text_[used_], what.size());
  }
  void flush() {
    std::fwrite(text_.data(), 1, used_, stderr);
    used_ = 0;
  }

 private:
  std::array<char, 1 << 16> text_;
  std::size_t used_ = 0;
};

notice_queue::notice_queue() : lines_(new lines) {}

notice_queue::~notice_queue() = default;

std::unique_ptr<batch_notes> notice_queue::fresh_notes() {
  std::lock_guard lock(spare_mutex_);
  if (spare_.empty()) return std::make_unique<batch_notes>();
  std::unique_ptr<batch_notes> notes = std::move(spare_.back());
  spare_.pop_back();
  return notes;
}

batch_notes* notice_queue::add(std::unique_ptr<batch_notes> notes) {
  batch_notes* added = notes.get();
  std::lock_guard lock(mutex_);
  added->counted = added->bytes();
  bytes_ += added->counted;
  if (added->any) by_place_.emplace(added->low, added);
  chunks_[added->chunk].push_back(std::move(notes));
  return added;
}

// The first definition second names, in a batch not yet told, came second.
void notice_queue::mark(const topic_record& second) {
  input_place place{second.file_number, second.offset};
  auto after = by_place_.upper_bound(place);
  if (after == by_place_.begin()) return;
  batch_notes& notes = *std::prev(after)->second;
  if (notes.high < place) return;
  auto at = std::lower_bound(notes.first_offsets.begin(), notes.first_offsets.end(), second.offset);
  if (at == notes.first_offsets.end() || *at != second.offset) return;
  auto number = static_cast<std::uint32_t>(at - notes.first_offsets.begin());
  notes.redefined[number] = 1;
  notes.keep_name(number, record_name(second));
}

void notice_queue::entered(batch_notes* notes, std::span<const topic_record> seconds) {
  std::unique_lock lock(mutex_);
  for (const topic_record& second : seconds) mark(second);
  notes->entered = true;
  tell_ready(lock);
}

void notice_queue::wait_for_room(std::uint64_t chunk) {
  std::unique_lock lock(mutex_);
  told_.wait(lock, [&] { return bytes_ <= most_bytes_in_flight || chunk <= next_chunk_; });
}

// Tells the batches in scan order while the next one is entered. One
// thread tells at a time, outside the lock, so that the others can hand in
// their batches meanwhile; what they make ready, it tells too.
void notice_queue::tell_ready(std::unique_lock<std::mutex>& lock) {
  if (telling_) return;
  telling_ = true;
  std::vector<std::unique_ptr<batch_notes>> ready;
  for (;;) {
    for (;;) {
      auto chunk = chunks_.find(next_chunk_);
      if (chunk == chunks_.end() || !chunk->second.front()->entered) break;
      ready.push_back(std::move(chunk->second.front()));
      chunk->second.pop_front();
      if (ready.back()->any) by_place_.erase(ready.back()->low);
      if (ready.back()->last) ++next_chunk_;
      if (chunk->second.empty()) chunks_.erase(chunk);
    }
    if (ready.empty()) break;
    lock.unlock();
    std::size_t told = 0;
    for (std::unique_ptr<batch_notes>& notes : ready) {
      tell(*notes);
      told += notes->counted;
      notes->clear();
    }
    {
      std::lock_guard spare(spare_mutex_);
      for (std::unique_ptr<batch_notes>& notes : ready) spare_.push_back(std::move(notes));
    }
    ready.clear();
    lock.lock();
    bytes_ -= told;
    told_.notify_all();
  }
  telling_ = false;
}

void notice_queue::tell(const batch_notes& notes) {
  if (stopped_) return;
  if (!notes.lost) {
    auto packed = [](std::string_view in, std::size_t at) {
      return in.substr(at + 1, static_cast<unsigned char>(in[at]));
    };
    auto say_again = [&](std::uint32_t number) {
      lines_->add(packed(notes.names, notes.name_at[number] - 1), "\" is redefined\n");
    };
    std::uint32_t next_name = 0, last_again = 0;
    std::size_t next_too_long = 0;
    for (std::uint32_t word : notes.events) {
      std::uint32_t n = word & batch_notes::most;
      switch (word & batch_notes::kind_mask) {
        case batch_notes::new_names:
          for (std::uint32_t end = next_name + n; next_name < end; ++next_name)
            if (notes.redefined[next_name]) say_again(next_name);
          break;
        case batch_notes::again: say_again(last_again = n); break;
        case batch_notes::repeated:
          while (n-- > 0) say_again(last_again);
          break;
        default:
          while (n-- > 0) {
            std::string_view name = packed(notes.too_long, next_too_long);
            lines_->add(name, "\" is too long, ignored\n");
            next_too_long += 1 + name.size();
          }
      }
    }
  }
  if (notes.stop.what != scan_stop::kind::none) {
    stopped_ = true;
    stop_ = notes.stop;
  }
}

scan_stop notice_queue::finish() {
  std::unique_lock lock(mutex_);
  tell_ready(lock);
  lines_->flush();
  return stop_;
}
