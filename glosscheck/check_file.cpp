#include "check_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

#include "diagnostics.h"
#include "help_reader.h"
#include "index_format.h"
#include "topic_display.h"
#include "topic_name.h"

namespace {

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Lines after the end of a topic and before the next header, which no
// lookup shows: one finding for the run, at its first such line.
struct unshown_run {
  long first_line = 0;
  long lines = 0;

  void add(long line) {
    if (lines++ == 0) first_line = line;
  }
  void report(std::vector<finding>& findings) {
    if (lines > 0)
      findings.push_back({first_line, std::to_string(lines) + (lines == 1 ? " line" : " lines") +
                                          " that no lookup shows"});
    lines = 0;
  }
};

// The findings of a topic header piece: how it shows, whether its name is
// indexed, and whether a lookup ever shows it.
void check_header(std::string_view header, bool begins_line, long line, definitions& defined,
                  std::vector<finding>& findings) {
  std::string_view name = topic_name(header);
  // A name right after the colon has no blank before it.
  if (begins_line && !name.empty() && name.data() == header.data() + 1) {
    std::string_view shows = shown_header(header);
    findings.push_back({line, "no blank after the colon: the header shows as " +
                                  quoted(shows.substr(0, shows.find('\n')))});
  }
  if (name.empty()) {
    findings.push_back({line, "a topic header without a name"});
  } else if (name.size() >= name_size) {
    findings.push_back({line, quoted(name) + " has " + std::to_string(name_size) +
                                  " or more characters: it is not indexed"});
  } else if (auto first = defined.define(name, line)) {
    findings.push_back(
        {line, quoted(name) + " is already defined at " + *first + "; this one is never shown"});
  }
}

// A continuation piece of a long line that the reader takes for something
// else than text.
std::optional<std::string> misread_continuation(std::string_view piece, long column) {
  constexpr std::size_t longest_piece = piece_size - 1;
  if (piece == "\n")
    return "a line of " + std::to_string(longest_piece) +
           " characters: its line end is read as a separator";
  std::string where = "a line longer than " + std::to_string(longest_piece - 1) +
                      " characters: character " + std::to_string(column);
  if (is_topic_header(piece)) return where + " starts a topic header";
  if (piece.front() == '#') return where + " is read as a separator";
  return std::nullopt;
}

}  // namespace

void definitions::begin_file(const std::string& shown_path) { paths_.push_back(shown_path); }

std::optional<std::string> definitions::define(std::string_view name, long line) {
  auto [first, is_new] = first_.try_emplace(std::string(name), place{paths_.size() - 1, line});
  if (is_new) return std::nullopt;
  return paths_[first->second.file] + ":" + std::to_string(first->second.line);
}

std::vector<finding> check_file(const char* path, const std::string& shown_path,
                                definitions& defined, bool& read_ok) {
  std::vector<finding> findings;
  read_ok = true;
  defined.begin_file(shown_path);
  help_reader reader;
  if (!reader.open(path)) {
    warn("File %s: %s", shown_path.c_str(), std::strerror(errno));
    read_ok = false;
    return findings;
  }
  long line = 0;
  long column = 1;             // of the next piece on its line
  bool line_reported = false;  // a long line or a NUL is reported once a line
  bool nul_reported = false;
  bool in_topic = false;  // else in a run of lines that no lookup shows
  topic_rules rules;
  unshown_run run;
  piece next;
  help_reader::result result;
  while ((result = reader.next(next)) == help_reader::result::piece) {
    std::string_view text = next.text;
    bool begins_line = column == 1;
    if (begins_line) {
      ++line;
      line_reported = nul_reported = false;
    } else if (!line_reported) {
      if (auto misread = misread_continuation(text, column)) {
        findings.push_back({line, *misread});
        line_reported = true;
      }
    }
    if (!nul_reported && text.find('\0') != std::string_view::npos) {
      findings.push_back({line, "a NUL byte: the rest of the line is not shown"});
      nul_reported = true;
    }
    column = text.back() == '\n' ? 1 : column + static_cast<long>(text.size());

    if (is_topic_header(text)) {
      run.report(findings);
      check_header(text, begins_line, line, defined, findings);
      in_topic = true;
      rules = topic_rules();
    } else if (in_topic) {
      in_topic = rules.next(text) != topic_rules::step::end;
    } else if (begins_line && !is_separator(text)) {
      run.add(line);
    }
  }
  run.report(findings);
  if (result == help_reader::result::error) {
    warn("File %s: %s", shown_path.c_str(), std::strerror(errno));
    read_ok = false;
  }
  std::stable_sort(findings.begin(), findings.end(),
                   [](const finding& a, const finding& b) { return a.line < b.line; });
  return findings;
}
