#include "topic_text.h"

#include <algorithm>
#include <cstring>

#include "ascii_case.h"
#include "help_reader.h"
#include "topic_display.h"
#include "topic_name.h"
#include "word_scan.h"

namespace {

constexpr std::size_t max_piece = piece_size - 1;

// A piece cut from the window, as reading delivers it: CR LF as LF.
struct window_piece {
  std::string_view text;  // empty at the end of the file
  std::size_t taken = 0;
  bool complete = true;  // false when the window ends too soon to tell
};

window_piece piece_at(const raw_window& window, std::size_t at, char (&folded)[piece_size]) {
  std::size_t available = window.text.size() - at;
  if (available < piece_lookahead && !window.at_end) return {{}, 0, false};
  piece_cut cut = cut_piece(window.text.data() + at, available, window.at_end);
  std::string_view text(window.text.data() + at, cut.length);
  if (cut.crlf) {
    std::memcpy(folded, text.data(), text.size() - 1);
    folded[text.size() - 1] = '\n';
    text = std::string_view(folded, text.size());
  }
  return {text, cut.taken, true};
}

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

void lower_into(std::string_view text, std::string& out) {
  out.resize(text.size());
  std::transform(text.begin(), text.end(), out.begin(), ascii_lower);
}

bool has_text(std::string_view line) {
  return line.find_first_not_of(" \t") != std::string_view::npos;
}

}  // namespace

// Line by line backwards from the byte: a newline always ends a piece, so a
// line's pieces are found by cutting it from its start, which only a line
// of 127 bytes or more needs.
topic_start find_topic_start(const raw_window& window, std::size_t at) {
  std::string_view text = window.text;
  std::size_t end = at;  // the line holds text[.., end]
  for (;;) {
    // memrchr: a line's bytes at a time, not one.
    const void* before = end == 0 ? nullptr : ::memrchr(text.data(), '\n', end);
    std::size_t newline =
        before == nullptr
            ? std::string_view::npos
            : static_cast<std::size_t>(static_cast<const char*>(before) - text.data());
    if (newline == std::string_view::npos && window.base != 0)
      return {topic_start::kind::need_earlier};
    std::size_t line = newline == std::string_view::npos ? 0 : newline + 1;
    std::size_t header = std::string_view::npos;
    if (end - line < max_piece) {
      if (text[line] == ':') header = line;
    } else {
      char folded[piece_size];
      for (std::size_t piece = line; piece <= end;) {
        if (text[piece] == ':') header = piece;
        window_piece cut = piece_at(window, piece, folded);
        if (!cut.complete) return {topic_start::kind::need_later};
        if (cut.taken == 0) break;
        piece += cut.taken;
      }
    }
    if (header != std::string_view::npos) return {topic_start::kind::header, header};
    if (line == 0) return {topic_start::kind::no_topic};
    end = line - 1;
  }
}

bool read_own_text(const raw_window& window, std::size_t header, std::string& shown, own_text& out,
                   std::vector<shown_run>* runs) {
  char folded[piece_size];
  // What a piece shows stands in the file as it is shown, but for the LF
  // of a CR LF, where the CR stands: a run ends before it.
  auto show = [&](std::string_view part, std::string_view piece, std::size_t raw) {
    if (runs != nullptr && !part.empty()) {
      bool crlf =
          piece.data() == folded && part.data() + part.size() == piece.data() + piece.size();
      runs->push_back({shown.size(), raw + static_cast<std::size_t>(part.data() - piece.data()),
                       part.size() - (crlf ? 1 : 0)});
    }
    shown.append(part);
  };
  window_piece piece = piece_at(window, header, folded);
  if (!piece.complete) return false;
  out.name = topic_name(piece.text);
  if (piece.text.data() == folded) {  // the name must outlive the buffer
    std::size_t at = static_cast<std::size_t>(out.name.data() - folded);
    out.name = window.text.substr(header + at, out.name.size());
  }
  show(shown_header(piece.text), piece.text, header);
  topic_rules rules;
  for (std::size_t at = header + piece.taken;;) {
    piece = piece_at(window, at, folded);
    if (!piece.complete) return false;
    if (piece.taken == 0 || is_topic_header(piece.text)) {
      out.next = at;
      return true;
    }
    std::size_t raw = at;
    at += piece.taken;
    switch (rules.next(piece.text)) {
      case topic_rules::step::show: show(shown_piece(piece.text), piece.text, raw); break;
      case topic_rules::step::skip: break;
      case topic_rules::step::end: out.next = at; return true;
    }
  }
}

std::size_t raw_place(const std::vector<shown_run>& runs, std::size_t start, std::size_t length) {
  auto run = std::upper_bound(runs.begin(), runs.end(), start,
                              [](std::size_t at, const shown_run& r) { return at < r.shown; });
  if (run == runs.begin()) return std::string_view::npos;
  --run;
  std::size_t raw = run->raw + (start - run->shown);
  // Runs that follow each other in the file as on the screen hold it together.
  for (std::size_t end = start + length; run->shown + run->length < end; ++run) {
    auto next = run + 1;
    if (next == runs.end() || next->shown != run->shown + run->length ||
        next->raw != run->raw + run->length)
      return std::string_view::npos;
  }
  return raw;
}

search_words::search_words(const std::vector<std::string>& words) {
  for (const std::string& word : words) {
    std::string lowered;
    lower_into(word, lowered);
    if (std::find(words_.begin(), words_.end(), lowered) == words_.end()) words_.push_back(lowered);
  }
  for (const std::string& word : words_) {
    for (std::size_t at = 0; at < word.size();) {
      std::size_t stop = std::min(word.find_first_of("\r\n", at), word.size());
      if (stop - at > scan_word_.size()) scan_word_ = word.substr(at, stop - at);
      at = stop + 1;
    }
  }
}

// Words are found in the text as it is, ASCII case ignored, sixteen bytes
// at a time; an empty word is held by every text and begins nowhere.
bool search_words::held_by(std::string_view text, std::uint32_t& places) const {
  std::size_t first = std::string_view::npos;  // of the last word
  for (const std::string& word : words_) {
    if (word.empty()) continue;
    first = find_ignoring_case(text, word, 0);
    if (first == std::string_view::npos) return false;
  }
  places = 0;
  if (words_.size() == 1) {  // counted on from the match that was found
    const std::string& word = words_.front();
    for (std::size_t at = first; at != std::string_view::npos;
         at = find_ignoring_case(text, word, at + 1))
      ++places;
    return true;
  }
  // A place where two words begin counts once. Searches run on several
  // threads at once, each with marks of its own.
  thread_local std::vector<bool> marks;
  marks.assign(text.size(), false);
  for (const std::string& word : words_) {
    for (std::size_t at = find_ignoring_case(text, word, 0); at != std::string_view::npos;
         at = find_ignoring_case(text, word, at + 1)) {
      if (!marks[at]) ++places;
      marks[at] = true;
    }
  }
  return true;
}

std::uint32_t search_words::held_by_name(std::string_view name) const {
  char buffer[64];
  std::string spare;
  char* lowered = buffer;
  if (name.size() > sizeof buffer) {
    spare.resize(name.size());
    lowered = spare.data();
  }
  std::transform(name.begin(), name.end(), lowered, ascii_lower);
  std::string_view view(lowered, name.size());
  return static_cast<std::uint32_t>(
      std::count_if(words_.begin(), words_.end(),
                    [&](const std::string& word) { return view.find(word) != std::string::npos; }));
}

bool search_words::equals_name(std::string_view name) const {
  return std::any_of(words_.begin(), words_.end(),
                     [&](const std::string& word) { return equal_ignoring_case(word, name); });
}

std::pair<std::size_t, std::size_t> search_words::first_match(std::string_view text,
                                                              std::size_t start) const {
  std::pair<std::size_t, std::size_t> best{std::string_view::npos, 0};
  for (const std::string& word : words_) {
    std::size_t at = find_ignoring_case(text, word, start);
    if (at < best.first || (at == best.first && word.size() > best.second))
      best = {at, word.size()};
  }
  return best;
}

namespace {

struct line_cut {
  std::size_t start, end;
};

// The window of a long line that shows the match at its place: some of
// what leads to it, then as much as fits; "..." stands for what is cut.
line_cut cut_line(std::string_view line, std::size_t match) {
  constexpr std::size_t dots = 3, lead = 24;
  if (line.size() <= summary_bytes) return {0, line.size()};
  std::size_t start = match > lead ? match - lead : 0;
  std::size_t end;
  if (start == 0) {
    end = summary_bytes - dots;
  } else if (line.size() - start <= summary_bytes - dots) {
    start = line.size() - (summary_bytes - dots);
    end = line.size();
  } else {
    end = start + summary_bytes - 2 * dots;
  }
  while (start < end && is_continuation_byte(line[start])) ++start;
  while (end > start && end < line.size() && is_continuation_byte(line[end])) --end;
  return {start, end};
}

}  // namespace

summary_place place_summary(std::string_view shown, const search_words& words) {
  const std::size_t first_line = std::min(shown.find('\n'), shown.size());
  const std::size_t after = std::min(first_line + 1, shown.size());
  // The first match after the header line of a word that a line can hold.
  std::size_t match = std::string_view::npos;
  for (const std::string& word : words.words())
    if (word.find('\n') == std::string::npos)
      match = std::min(match, find_ignoring_case(shown, word, after));
  std::size_t line = std::string_view::npos;
  if (match != std::string_view::npos) {
    line = shown.rfind('\n', match) + 1;  // after the header line's newline at least
    match -= line;
  } else {
    match = 0;
    for (std::size_t at = after; at < shown.size() && line == std::string_view::npos;) {
      std::size_t end = std::min(shown.find('\n', at), shown.size());
      if (has_text(shown.substr(at, end - at))) line = at;
      at = end + 1;
    }
  }
  if (line == std::string_view::npos) return {};
  std::size_t end = std::min(shown.find('\n', line), shown.size());
  line_cut cut = cut_line(shown.substr(line, end - line), match);
  return {line + cut.start, cut.end - cut.start, cut.start > 0, line + cut.end < end};
}

std::size_t write_summary(std::string_view bytes, bool cut_before, bool cut_after, char* out) {
  constexpr std::string_view dots = "...";
  char* end = out;
  if (cut_before) end = std::copy(dots.begin(), dots.end(), end);
  end = std::copy(bytes.begin(), bytes.end(), end);
  if (cut_after) end = std::copy(dots.begin(), dots.end(), end);
  return static_cast<std::size_t>(end - out);
}

summary_line summarize(std::string_view shown, const search_words& words, bool marked) {
  summary_place place = place_summary(shown, words);
  summary_line out;
  out.text.resize(summary_bytes);
  out.text.resize(write_summary(shown.substr(place.start, place.length), place.cut_before,
                                place.cut_after, out.text.data()));
  if (marked)
    for_each_match(out.text, words, [&](std::size_t start, std::size_t length) {
      out.marks.emplace_back(start, length);
    });
  return out;
}
