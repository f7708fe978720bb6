// Random help files through the real programs, against the plain model of
// the rules: the first definition of a name wins, notices come in scan
// order, and every topic shows exactly the model's text.
#include <gtest/gtest.h>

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

struct model_topic {
  std::size_t file;
  std::size_t header;  // piece index
};

TEST(Model, RandomHelpFilesShowWhatTheModelShows) {
  scratch_dir dir;
  for (unsigned seed = 1; seed <= 300; ++seed) {
    std::mt19937 random(seed);
    std::size_t file_count = 1 + random() % 3;
    std::vector<std::string> args{"-o", "lib"};
    std::vector<std::vector<model_piece>> pieces;
    for (std::size_t f = 0; f < file_count; ++f) {
      std::string name = "help" + std::to_string(f);
      std::string text = random_help_file(random);
      dir.write(name, text);
      args.push_back(name);
      pieces.push_back(model_pieces(text));
    }

    std::map<std::string, model_topic> topics;
    std::string notices;
    for (std::size_t f = 0; f < file_count; ++f) {
      for (std::size_t p = 0; p < pieces[f].size(); ++p) {
        if (pieces[f][p].text[0] != ':') continue;
        std::string name = model_name(pieces[f][p].text);
        if (name.empty()) continue;
        if (name.size() >= 32)
          notices += "\"" + name + "\" is too long, ignored\n";
        else if (!topics.emplace(name, model_topic{f, p}).second)
          notices += "\"" + name + "\" is redefined\n";
      }
    }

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

}  // namespace
