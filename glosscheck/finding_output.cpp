#include "finding_output.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <iterator>

#include "diagnostics.h"

namespace {

// Held findings beyond this go to the temporary file: a bound of its own,
// far below what a run takes for its names.
constexpr std::size_t held_bytes_bound = std::size_t{1} << 20;

void write_out(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) fatal_errno();
}

}  // namespace

finding_output::~finding_output() {
  if (spill_ != nullptr) std::fclose(spill_);
}

void finding_output::begin_file(std::string_view shown_path) { shown_path_ = shown_path; }

std::string finding_output::line_start(long line) const {
  return shown_path_ + ":" + std::to_string(line) + ": ";
}

void finding_output::add(long line, std::string_view message) {
  any_ = true;
  if (held_.empty()) {
    // Most findings go out at once, through one buffer that is kept.
    printed_.assign(shown_path_).push_back(':');
    char number[24];
    printed_.append(number, std::to_chars(number, number + sizeof number, line).ptr);
    printed_.append(": ").append(message).push_back('\n');
    write_out(printed_);
    return;
  }
  std::string text = line_start(line);
  text.append(message).push_back('\n');
  held_bytes_ += text.size();
  held_.push_back({next_id_++, false, line, std::move(text)});
  if (held_bytes_ > held_bytes_bound) spill_behind_front();
}

finding_output::place finding_output::reserve(long line) {
  held_.push_back({next_id_, true, line, {}});
  return next_id_++;
}

// The places that wait are the first held one and a few of the last.
finding_output::entry& finding_output::find(place at) {
  if (held_.front().id == at) return held_.front();
  return *std::find_if(held_.rbegin(), held_.rend(), [at](const entry& e) { return e.id == at; });
}

void finding_output::fill(place at, std::string_view message) {
  any_ = true;
  entry& filled = find(at);
  filled.text = line_start(filled.line);
  filled.text.append(message).push_back('\n');
  filled.waiting = false;
  held_bytes_ += filled.text.size();
  print_ready();
}

void finding_output::drop(place at) {
  find(at).waiting = false;
  print_ready();
}

void finding_output::print_ready() {
  while (!held_.empty() && !held_.front().waiting) {
    write_out(held_.front().text);
    held_bytes_ -= held_.front().text.size();
    held_.pop_front();
    print_spilled();
  }
}

// Moves the known findings right behind the first waiting place to the
// temporary file, where they keep their order. Without one they stay in
// memory.
//
// The file is read and written by its descriptor, through a block of our
// own, never through its stream: a thread that ends the run (a worker out
// of memory) flushes every stream on its way out, without their locks, and
// must find this one untouched while this thread goes on writing.
void finding_output::spill_behind_front() {
  if (spill_ == nullptr && (spill_ = std::tmpfile()) == nullptr) return;
  const int fd = ::fileno(spill_);
  char block[1 << 16];
  std::size_t in_block = 0;
  auto write_block = [&] {
    for (std::size_t done = 0; done < in_block;) {
      ssize_t wrote =
          ::pwrite(fd, block + done, in_block - done, static_cast<off_t>(spilled_bytes_ + done));
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) fatal_errno();
      done += static_cast<std::size_t>(wrote);
    }
    spilled_bytes_ += in_block;
    in_block = 0;
  };
  auto known = std::next(held_.begin());
  for (; known != held_.end() && !known->waiting; ++known) {
    for (std::string_view text = known->text; !text.empty();) {
      std::size_t taken = std::min(text.size(), sizeof block - in_block);
      text.copy(block + in_block, taken);
      in_block += taken;
      text.remove_prefix(taken);
      if (in_block == sizeof block) write_block();
    }
    held_bytes_ -= known->text.size();
  }
  write_block();
  held_.erase(std::next(held_.begin()), known);
}

void finding_output::print_spilled() {
  if (spilled_bytes_ == 0) return;
  const int fd = ::fileno(spill_);
  char block[1 << 16];
  for (std::size_t done = 0; done < spilled_bytes_;) {
    ssize_t got =
        ::pread(fd, block, std::min(sizeof block, spilled_bytes_ - done), static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got == 0) errno = 0;  // "Unexpected end of file"
    if (got <= 0) fatal_errno();
    write_out({block, static_cast<std::size_t>(got)});
    done += static_cast<std::size_t>(got);
  }
  spilled_bytes_ = 0;
}
