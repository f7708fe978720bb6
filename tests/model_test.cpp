// Random help files through the real programs, against the plain model of
// the rules: the first definition of a name wins, notices come in scan
// order, and every topic shows exactly the model's text.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "help_text_model.h"
#include "run_program.h"

namespace {

using namespace std::string_literals;

// A help file of random lines: headers from a small pool of names (so that
// files redefine each other's topics), names too long for the index, empty
// headers, text, separators, long lines, CR LF, NUL and a final 0x1A.
std::string random_help_file(std::mt19937& random) {
  static const char* const names[] = {"open", "Open", "close", "seek", "\xE9t\xE9", "a",
                                      "ab",   "x\ry", "-h",    "\fff", "read",      "write"};
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  std::string text;
  std::size_t lines = 1 + pick(40);
  for (std::size_t i = 0; i < lines; ++i) {
    std::string line;
    switch (pick(12)) {
      case 0:
      case 1:
      case 2: line.append(": ").append(names[pick(std::size(names))]); break;
      case 3: line.append(":").append(names[pick(std::size(names))]).append(" more words"); break;
      case 4: line.append(":\t").append(32 + pick(5), 'L'); break;
      case 5: line = pick(2) ? ":" : ":  \t"; break;
      case 6: line = ""; break;
      case 7: line.append(1 + pick(5), '#'); break;
      case 8: line = std::string(100 + pick(200), 't') + (pick(2) ? ":wrap" : "#wrap"); break;
      case 9: line = std::string(120 + pick(10), 'u'); break;
      case 10: line = "nul\0byte"s; break;
      default: line = "text line " + std::to_string(i); break;
    }
    text += line + (pick(3) == 0 ? "\r\n" : "\n");
  }
  if (pick(4) == 0) text.pop_back();  // no newline at the end
  if (pick(4) == 0) text += '\x1A';
  return text;
}

// One to three random help files in dir, named "help0" on and added to
// names; with_nul false turns their NULs into dots. Their pieces, by file.
std::vector<std::vector<model_piece>> write_random_files(const scratch_dir& dir, unsigned seed,
                                                         bool with_nul,
                                                         std::vector<std::string>& names) {
  std::mt19937 random(seed);
  std::size_t file_count = 1 + random() % 3;
  std::vector<std::vector<model_piece>> pieces;
  for (std::size_t f = 0; f < file_count; ++f) {
    std::string name = "help" + std::to_string(f);
    std::string text = random_help_file(random);
    if (!with_nul) std::replace(text.begin(), text.end(), '\0', '.');
    dir.write(name, text);
    names.push_back(name);
    pieces.push_back(model_pieces(text));
  }
  return pieces;
}

std::string ascii_lowered(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c | 0x20);
  return text;
}

// The random help files of a seed, written into dir and indexed by
// glossbind as lib, which must succeed with the model's notices; and the
// topics the model says the index holds.
struct random_index {
  std::vector<std::vector<model_piece>> pieces;
  std::map<std::string, model_topic> topics;
};
void build_random_index(const scratch_dir& dir, unsigned seed, random_index& out) {
  std::vector<std::string> args{"-o", "lib"};
  out.pieces = write_random_files(dir, seed, true, args);
  std::string notices;
  out.topics = model_index(out.pieces, notices);
  run_result built = run_program(GLOSSBIND_PATH, args, dir.path());
  ASSERT_EQ(built.status, 0) << "seed " << seed;
  ASSERT_EQ(built.err, notices) << "seed " << seed;
}

// Builds the random index of each seed from 1 to 300 in one folder and
// hands it to check, up to the first seed that fails.
template <typename Check>
void for_each_random_index(Check check) {
  scratch_dir dir;
  for (unsigned seed = 1; seed <= 300 && !testing::Test::HasFatalFailure(); ++seed) {
    random_index built;
    ASSERT_NO_FATAL_FAILURE(build_random_index(dir, seed, built));
    check(dir, seed, built);
  }
}

TEST(Model, RandomHelpFilesShowWhatTheModelShows) {
  for_each_random_index([](const scratch_dir& dir, unsigned seed, const random_index& built) {
    const auto& [pieces, topics] = built;

    std::vector<std::string> words{"lib", "missing"};
    std::string shown = "No help for missing available.\n";
    for (const auto& [name, topic] : topics) {
      words.push_back(name);
      shown += model_topic_text(pieces[topic.file], topic.header);
    }
    run_result peeked = run_program(GLOSSPEEK_PATH, words, dir.path());
    ASSERT_EQ(peeked.status, 0) << "seed " << seed;
    ASSERT_EQ(peeked.err, "") << "seed " << seed;
    ASSERT_EQ(peeked.out, shown) << "seed " << seed;
  });
}

// A few random edits of a help file: bytes changed in place (line ends
// among them, so that lines join and split at the same size), bytes and
// whole lines put in, bytes taken out.
std::string randomly_edited(std::string text, std::mt19937& random) {
  static const std::string bytes = ":#\n\r \tx";
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  std::size_t edits = 1 + pick(3);
  for (std::size_t e = 0; e < edits; ++e) {
    std::size_t at = pick(text.size() + 1);
    switch (pick(5)) {
      case 0: {  // the line end nearest after at joins its line to the next
        std::size_t line_end = text.find('\n', at);
        if (line_end != std::string::npos) text[line_end] = bytes[pick(2)];
        break;
      }
      case 1:
        if (at < text.size()) text[at] = bytes[pick(bytes.size())];
        break;
      case 2: text.insert(at, 1 + pick(3), bytes[pick(bytes.size())]); break;
      case 3: text.erase(at, pick(20)); break;
      default: {
        std::mt19937 lines(static_cast<unsigned>(random()));
        std::string added = random_help_file(lines);
        text.insert(at, added.substr(0, added.find('\n', pick(added.size())) + 1));
      }
    }
  }
  return text;
}

// The piece of pieces that begins at offset; npos when none does.
std::size_t piece_at(const std::vector<model_piece>& pieces, std::int64_t offset) {
  auto found = std::find_if(pieces.begin(), pieces.end(),
                            [&](const model_piece& p) { return p.offset == offset; });
  return found == pieces.end() ? std::string::npos
                               : static_cast<std::size_t>(found - pieces.begin());
}

// The first header piece of pieces with name; npos when there is none.
std::size_t first_header(const std::vector<model_piece>& pieces, const std::string& name) {
  for (std::size_t p = 0; p < pieces.size(); ++p)
    if (pieces[p].text[0] == ':' && model_name(pieces[p].text) == name) return p;
  return std::string::npos;
}

// Help files edited after indexing, every indexed name looked up, twice
// and in name order. A word's topic is taken where the index places it
// while a piece that reading the edited file from its start cuts there is
// its header; otherwise the file gets its notice, and from then on each of
// its topics is taken from where the edited file first defines it, as an
// index built anew from that file alone would place it. No other text is
// ever shown.
TEST(Model, EditedHelpFilesShowOnlyTopicsTheyDefine) {
  for_each_random_index([](const scratch_dir& dir, unsigned seed, const random_index& built) {
    const auto& [pieces, topics] = built;

    std::mt19937 random(seed);
    std::vector<std::vector<model_piece>> edited(pieces.size());
    for (std::size_t f = 0; f < pieces.size(); ++f) {
      std::string name = "help" + std::to_string(f);
      std::string text = dir.read(name);
      if (random() % 3 != 0) text = randomly_edited(text, random);
      dir.write(name, text);
      edited[f] = model_pieces(text);
    }

    std::vector<std::string> words{"missing"};
    for (int round = 0; round < 2; ++round)
      for (const auto& [name, topic] : topics) words.push_back(name);
    std::vector<bool> changed(pieces.size());
    std::string shown, noticed;
    for (const std::string& word : words) {
      auto topic = topics.find(word);
      std::size_t header = std::string::npos;
      if (topic != topics.end()) {
        const std::vector<model_piece>& now = edited[topic->second.file];
        if (!changed[topic->second.file]) {
          header = piece_at(now, pieces[topic->second.file][topic->second.header].offset);
          if (header != std::string::npos &&
              (now[header].text[0] != ':' || model_name(now[header].text) != word))
            header = std::string::npos;
          if (header == std::string::npos) {
            changed[topic->second.file] = true;
            noticed += "glosspeek: help" + std::to_string(topic->second.file) +
                       " has changed since it was indexed.\n";
          }
        }
        if (changed[topic->second.file]) header = first_header(now, word);
      }
      shown += header == std::string::npos ? "No help for " + word + " available.\n"
                                           : model_topic_text(edited[topic->second.file], header);
    }
    words.insert(words.begin(), "lib");
    run_result peeked = run_program(GLOSSPEEK_PATH, words, dir.path());
    ASSERT_EQ(peeked.err, noticed) << "seed " << seed;
    ASSERT_EQ(peeked.status, 0) << "seed " << seed;
    ASSERT_EQ(peeked.out, shown) << "seed " << seed;
  });
}

// The -k model: words in small letters, each once.
std::vector<std::string> model_words(const std::vector<std::string>& words) {
  std::vector<std::string> out;
  for (const std::string& word : words)
    if (std::find(out.begin(), out.end(), ascii_lowered(word)) == out.end())
      out.push_back(ascii_lowered(word));
  return out;
}

// The line that says why a topic matched, plainly: the first line after
// the header line that holds a word (else the first with more than blanks),
// cut to 72 bytes around the first match, "..." where cut, never inside a
// UTF-8 character.
std::string model_summary(const std::string& text, const std::vector<std::string>& words) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t end = std::min(text.find('\n', at), text.size());
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  std::string line;
  std::size_t match = std::string::npos;
  for (std::size_t l = 1; l < lines.size() && match == std::string::npos; ++l) {
    for (const std::string& word : words) {
      std::size_t at = word.empty() ? std::string::npos : ascii_lowered(lines[l]).find(word);
      if (at < match) match = at;
    }
    if (match != std::string::npos) line = lines[l];
  }
  if (match == std::string::npos) {
    match = 0;
    for (std::size_t l = 1; l < lines.size() && line.empty(); ++l)
      if (lines[l].find_first_not_of(" \t") != std::string::npos) line = lines[l];
  }
  if (line.size() <= 72) return line;
  std::size_t start = match > 24 ? match - 24 : 0, end;
  if (start == 0)
    end = 69;
  else if (line.size() - start <= 69)
    start = line.size() - 69, end = line.size();
  else
    end = start + 66;
  auto inside = [&](std::size_t at) {
    return (static_cast<unsigned char>(line[at]) & 0xC0) == 0x80;
  };
  while (start < end && inside(start)) ++start;
  while (end > start && end < line.size() && inside(end)) --end;
  return (start > 0 ? "..." : "") + line.substr(start, end - start) +
         (end < line.size() ? "..." : "");
}

struct model_match {
  std::string name, summary;
  std::size_t held, places, bytes;
  bool equal;
};

// Best first: names that hold more words, a name equal to a word, more
// places where a word begins per byte, then name order.
bool model_before(const model_match& a, const model_match& b) {
  if (a.held != b.held) return a.held > b.held;
  if (a.equal != b.equal) return a.equal;
  if (a.places * b.bytes != b.places * a.bytes) return a.places * b.bytes > b.places * a.bytes;
  return a.name < b.name;
}

// Edits that a help file may get after it was indexed: a line added at the
// top, which moves every topic, or a header turned into text, which leaves
// the others in place.
std::string edit_help_file(std::string text, std::mt19937& random) {
  switch (random() % 3) {
    case 0: return "\n" + text;
    case 1: {
      std::vector<std::size_t> headers;
      for (std::size_t at = 0; at < text.size(); ++at)
        if (text[at] == ':' && (at == 0 || text[at - 1] == '\n')) headers.push_back(at);
      if (!headers.empty()) text[headers[random() % headers.size()]] = 'x';
      return text;
    }
    default: return text;
  }
}

// gloss -k over random help files, each indexed alone and the indexes in
// order on the path, some files edited since: the lines listed, in order,
// are what the model gives. A name is shown by the first index whose file
// still defines it, where its record places it or, in a file that changed,
// where the file defines it first now; its own text must hold every word.
TEST(Model, RandomHelpFilesListTheTopicsThatHoldTheWords) {
  const std::vector<std::vector<std::string>> searches = {
      {"text"},  {"LINE 1"}, {"wrap"},   {"byte", "nul"}, {"uuuu"}, {"more words"},
      {":wrap"}, {"t\r"},    {"e", "x"}, {"#"},           {"Open"}, {"line", "text", "LINE"}};
  scratch_dir dir;
  for (unsigned seed = 1; seed <= 120; ++seed) {
    std::vector<std::string> names;
    std::vector<std::vector<model_piece>> indexed =
        write_random_files(dir, seed, seed % 2 == 1, names);
    std::vector<std::string> path_args;
    std::vector<std::map<std::string, model_topic>> indexes;
    for (std::size_t f = 0; f < names.size(); ++f) {
      std::string index = names[f] + ".idx";
      ASSERT_EQ(run_program(GLOSSBIND_PATH, {"-o", index, names[f]}, dir.path()).status, 0)
          << "seed " << seed;
      path_args.insert(path_args.end(), {"-f", index});
      std::string notices;
      indexes.push_back(model_index({indexed[f]}, notices));
    }
    std::mt19937 random(seed * 7919);
    std::vector<std::vector<model_piece>> now;
    for (const std::string& name : names) {
      std::string text = edit_help_file(dir.read(name), random);
      dir.write(name, text);
      now.push_back(model_pieces(text));
    }

    // The topic a lookup of each name shows, as a file and piece.
    std::map<std::string, std::pair<std::size_t, std::size_t>> shown;
    std::set<std::string> all_names;
    for (const auto& index : indexes)
      for (const auto& [name, topic] : index) all_names.insert(name);
    for (const std::string& name : all_names) {
      for (std::size_t f = 0; f < indexes.size(); ++f) {
        auto record = indexes[f].find(name);
        if (record == indexes[f].end()) continue;
        std::size_t found = piece_at(now[f], indexed[f][record->second.header].offset);
        if (found == std::string::npos || now[f][found].text[0] != ':' ||
            model_name(now[f][found].text) != name)
          found = first_header(now[f], name);
        if (found == std::string::npos) continue;
        shown[name] = {f, found};
        break;
      }
    }

    for (const std::vector<std::string>& search : searches) {
      std::vector<std::string> words = model_words(search);
      std::vector<model_match> matches;
      for (const auto& [name, place] : shown) {
        std::string text = model_topic_text(now[place.first], place.second, true);
        std::string lowered = ascii_lowered(text);
        if (!std::all_of(words.begin(), words.end(), [&](const std::string& word) {
              return lowered.find(word) != std::string::npos;
            }))
          continue;
        model_match match{name, model_summary(text, words), 0, 0, text.size(), false};
        std::vector<bool> begins(lowered.size(), false);
        for (const std::string& word : words) {
          match.held += ascii_lowered(name).find(word) != std::string::npos;
          match.equal = match.equal || ascii_lowered(name) == word;
          for (std::size_t at = lowered.find(word); !word.empty() && at != std::string::npos;
               at = lowered.find(word, at + 1))
            begins[at] = true;
        }
        match.places = static_cast<std::size_t>(std::count(begins.begin(), begins.end(), true));
        matches.push_back(match);
      }
      std::sort(matches.begin(), matches.end(), model_before);
      std::string listed;
      for (const model_match& match : matches)
        listed += match.name + (match.summary.empty() ? "" : " - " + match.summary) + "\n";

      std::vector<std::string> args = path_args;
      args.push_back("-k");
      args.insert(args.end(), search.begin(), search.end());
      run_result searched = run_program(GLOSS_PATH, args, dir.path());
      ASSERT_EQ(searched.out, listed) << "seed " << seed << ", " << search[0];
      ASSERT_EQ(searched.status, listed.empty() ? 1 : 0) << "seed " << seed << ", " << search[0];
    }
  }
}

}  // namespace
