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

TEST(Model, RandomHelpFilesShowWhatTheModelShows) {
  scratch_dir dir;
  for (unsigned seed = 1; seed <= 300; ++seed) {
    std::vector<std::string> args{"-o", "lib"};
    std::vector<std::vector<model_piece>> pieces = write_random_files(dir, seed, true, args);
    std::string notices;
    std::map<std::string, model_topic> topics = model_index(pieces, notices);

    run_result built = run_program(GLOSSBIND_PATH, args, dir.path());
    ASSERT_EQ(built.status, 0) << "seed " << seed;
    ASSERT_EQ(built.err, notices) << "seed " << seed;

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
  }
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
  scratch_dir dir;
  for (unsigned seed = 1; seed <= 300; ++seed) {
    std::vector<std::string> args{"-o", "lib"};
    std::vector<std::vector<model_piece>> pieces = write_random_files(dir, seed, true, args);
    std::string notices;
    std::map<std::string, model_topic> topics = model_index(pieces, notices);
    ASSERT_EQ(run_program(GLOSSBIND_PATH, args, dir.path()).status, 0) << "seed " << seed;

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
  }
}

// gloss -k over random help files, half of them without a NUL so that the
// raw bytes can pick the topics to read: the names listed are those whose
// own text, by the model, holds every word.
TEST(Model, RandomHelpFilesListTheTopicsThatHoldTheWords) {
  const std::vector<std::vector<std::string>> searches = {
      {"text"},       {"LINE 1"}, {"wrap"}, {"byte", "nul"}, {"uuuu"},
      {"more words"}, {":wrap"},  {"t\r"},  {"e", "x"},      {"#"}};
  scratch_dir dir;
  for (unsigned seed = 1; seed <= 120; ++seed) {
    std::vector<std::string> args{"-o", "lib"};
    std::vector<std::vector<model_piece>> pieces =
        write_random_files(dir, seed, seed % 2 == 1, args);
    std::string notices;
    std::map<std::string, model_topic> topics = model_index(pieces, notices);
    ASSERT_EQ(run_program(GLOSSBIND_PATH, args, dir.path()).status, 0) << "seed " << seed;

    for (const std::vector<std::string>& words : searches) {
      std::string listed;
      for (const auto& [name, topic] : topics) {
        std::string text = ascii_lowered(model_topic_text(pieces[topic.file], topic.header, true));
        if (std::all_of(words.begin(), words.end(), [&](const std::string& word) {
              return text.find(ascii_lowered(word)) != std::string::npos;
            }))
          listed += name + "\n";
      }
      std::vector<std::string> search_args{"-f", "lib", "-k"};
      search_args.insert(search_args.end(), words.begin(), words.end());
      run_result searched = run_program(GLOSS_PATH, search_args, dir.path());
      std::string names;  // each line up to its " - "
      for (std::size_t at = 0, end; at < searched.out.size(); at = end + 1) {
        end = searched.out.find('\n', at);
        names += searched.out.substr(at, searched.out.find(" - ", at) - at) + "\n";
      }
      ASSERT_EQ(names, listed) << "seed " << seed << ", " << words[0];
      ASSERT_EQ(searched.status, listed.empty() ? 1 : 0) << "seed " << seed << ", " << words[0];
    }
  }
}

}  // namespace
