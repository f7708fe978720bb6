// make_corpus: writes a deterministic help text corpus for the benchmarks.
//
//   make_corpus TOPICS ORDER FILES EOL DUPLICATE_PERCENT SEED DIR
//
// TOPICS distinct names of 3 to 31 characters, each defined by a topic of a
// few lines, in ORDER (name, reverse or random), spread over FILES help
// files DIR/help-NNNN.hlp, with LF or CRLF line ends. DUPLICATE_PERCENT of
// TOPICS more topics define a name a second time, at random places. Also
// writes DIR/names (the names sorted, one a line, for look) and
// DIR/words-1, words-10 and words-1000 (names to look up, space-separated).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

std::vector<std::string> distinct_names(std::size_t count, std::mt19937_64& random) {
  static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789_";
  std::unordered_set<std::string> seen;
  std::vector<std::string> names;
  names.reserve(count);
  while (names.size() < count) {
    std::string name(3 + random() % 29, ' ');
    for (char& c : name) c = alphabet[random() % (sizeof alphabet - 1)];
    if (seen.insert(name).second) names.push_back(std::move(name));
  }
  return names;
}

void write_file(const std::filesystem::path& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file || std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fclose(file)) {
    std::perror(path.c_str());
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 8) {
    std::fprintf(stderr,
                 "usage: make_corpus topics name|reverse|random files lf|crlf "
                 "duplicate_percent seed dir\n");
    return 2;
  }
  std::size_t topics = std::strtoull(argv[1], nullptr, 10);
  std::string order = argv[2];
  std::size_t files = std::strtoull(argv[3], nullptr, 10);
  std::string eol = std::string(argv[4]) == "crlf" ? "\r\n" : "\n";
  std::size_t duplicates = topics * std::strtoull(argv[5], nullptr, 10) / 100;
  std::mt19937_64 random(std::strtoull(argv[6], nullptr, 10));
  std::filesystem::path dir = argv[7];
  std::filesystem::create_directories(dir);

  std::vector<std::string> names = distinct_names(topics, random);
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  if (order == "name") names = sorted;
  if (order == "reverse") names.assign(sorted.rbegin(), sorted.rend());

  // Topics in order, with the duplicates slotted in at random places.
  std::vector<std::pair<std::uint64_t, std::size_t>> sequence;
  for (std::size_t i = 0; i < topics; ++i) sequence.emplace_back(std::uint64_t{i} << 20, i);
  for (std::size_t i = 0; i < duplicates; ++i)
    sequence.emplace_back(random() % (std::uint64_t{topics} << 20), random() % topics);
  std::sort(sequence.begin(), sequence.end());

  std::size_t done = 0;
  for (std::size_t f = 0; f < files; ++f) {
    std::size_t end = sequence.size() * (f + 1) / files;
    std::string text;
    for (; done < end; ++done) {
      const std::string& name = names[sequence[done].second];
      const std::string& other = names[(sequence[done].second + 1) % topics];
      text += ": " + name + eol;
      text += name + "(arguments) does what its name says." + eol;
      text += "It returns a value and sets no error." + eol + eol;
      text += "See also: " + other + "." + eol + "#" + eol;
    }
    char file_name[32];
    std::snprintf(file_name, sizeof file_name, "help-%04zu.hlp", f);
    write_file(dir / file_name, text);
  }

  std::string list;
  for (const auto& name : sorted) list += name + "\n";
  write_file(dir / "names", list);
  for (std::size_t count : {1, 10, 1000}) {
    std::string words;
    for (std::size_t i = 0; i < count; ++i) words += names[random() % topics] + " ";
    write_file(dir / ("words-" + std::to_string(count)), words + "\n");
  }
  return 0;
}
