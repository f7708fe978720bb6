// The examples of gloss in its manual page and in the README, run on the
// bundled help as it is installed: every example that shows its output
// must print it. (The other pages' examples use help files of their own,
// such as libc.hlp, that are not shipped.)
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.h"

namespace {

namespace fs = std::filesystem;

struct example {
  std::string where;  // file:line of the command
  std::vector<std::string> args;
  std::string output;       // the lines shown under the command
  bool output_cut = false;  // a line "..." ends them: the output begins so
};

// "$ gloss ARGS" lines and the lines under them, up to a blank line, the
// end of a display (.Ed) or the next command. A roff escape for a dash or
// for nothing (\- and \&) stands for what it shows.
std::vector<example> gloss_examples(const std::string& name) {
  std::ifstream in(fs::path(PROJECT_SOURCE_DIR) / name);
  std::vector<example> found;
  bool in_example = false;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    for (std::size_t at; (at = line.find("\\-")) != std::string::npos;) line.replace(at, 2, "-");
    for (std::size_t at; (at = line.find("\\&")) != std::string::npos;) line.erase(at, 2);
    std::string text = line.substr(std::min(line.find_first_not_of(' '), line.size()));
    if (text.starts_with("$ gloss ")) {
      example next{.where = name + ":" + std::to_string(number)};
      std::istringstream words(text.substr(8));
      for (std::string word; words >> word;) next.args.push_back(word);
      found.push_back(next);
      in_example = true;
    } else if (in_example && text == "...") {
      found.back().output_cut = true;
      in_example = false;
    } else if (text.empty() || text.starts_with("$ ") || text.starts_with(".")) {
      in_example = false;
    } else if (in_example) {
      found.back().output += text + "\n";
    }
  }
  return found;
}

TEST(Documentation, GlossExamplesPrintWhatTheyShow) {
  // gloss's own help and its index where the package puts them, and a
  // default path that holds nothing else.
  scratch_dir dir;
  fs::path installed = dir.path() / "usr/share/gloss";
  fs::create_directories(installed / "gloss");
  fs::copy_file(GLOSS_INSTALLED_HELP, installed / "gloss/gloss.hlp");
  ASSERT_EQ(run_program(GLOSSBIND_PATH, {"-o", "gloss.idx", "gloss/gloss.hlp"}, installed).status,
            0);
  fs::create_directories(dir.path() / "nowhere");
  run_options options{.env = {{"GLOSSPATH", installed.string()},
                              {"HOME", (dir.path() / "nowhere").string()},
                              {"XDG_DATA_HOME", (dir.path() / "nowhere").string()},
                              {"XDG_DATA_DIRS", (dir.path() / "nowhere").string()}}};

  int shown = 0;
  for (const char* page : {"man/gloss.1", "README.md"}) {
    for (const example& e : gloss_examples(page)) {
      if (e.output.empty()) continue;
      ++shown;
      run_result result = run_program(GLOSS_PATH, e.args, dir.path(), options);
      std::string printed = result.out + result.err;
      for (std::size_t at; (at = printed.find(installed.string())) != std::string::npos;)
        printed.replace(at, installed.string().size(), "/usr/share/gloss");
      if (e.output_cut) printed = printed.substr(0, e.output.size());
      EXPECT_EQ(printed, e.output) << e.where;
    }
  }
  EXPECT_GE(shown, 3) << "the examples with output were not found";
}

}  // namespace
