// glossbind on one CPU and on all of them: the same index, notices and
// status, byte for byte, and those of the plain model of the rules. The
// help files are large enough to be cut into many chunks.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "case_name.h"
#include "help_text_model.h"
#include "index_bytes.h"
#include "random_corpus.h"
#include "run_program.h"

namespace {

const char* const taskset = "/usr/bin/taskset";

unsigned usable_cpus() {
  cpu_set_t set;
  return ::sched_getaffinity(0, sizeof set, &set) == 0 ? static_cast<unsigned>(CPU_COUNT(&set)) : 1;
}

struct corpus {
  std::vector<std::string> paths;
  std::vector<std::vector<model_piece>> pieces;  // by file
};

corpus write_texts(const scratch_dir& dir, const std::vector<std::string>& texts) {
  corpus made;
  for (std::size_t f = 0; f < texts.size(); ++f) {
    std::string name = "help" + std::to_string(f) + ".hlp";
    dir.write(name, texts[f]);
    made.paths.push_back(name);
    made.pieces.push_back(model_pieces(texts[f]));
  }
  return made;
}

corpus write_corpus(const scratch_dir& dir, std::uint64_t seed, std::size_t files,
                    const corpus_shape& shape) {
  std::mt19937_64 random(seed);
  std::vector<std::string> names = random_names(random, shape.name_pool);
  std::vector<std::string> texts;
  for (std::size_t f = 0; f < files; ++f) texts.push_back(random_help_text(random, shape, names));
  return write_texts(dir, texts);
}

// Lines of headers, line after line: the names chosen by name(i) for line i.
template <class namer>
std::string header_lines(std::size_t lines, namer name) {
  std::string text;
  for (std::size_t i = 0; i < lines; ++i) text += ":" + name(i) + "\n";
  return text;
}

// The model's index of the files, and its notices.
std::string model_index_bytes(const corpus& files, std::string& notices) {
  std::vector<raw_record> records;
  for (const auto& [name, topic] : model_index(files.pieces, notices))
    records.push_back({name, static_cast<std::int32_t>(topic.file),
                       static_cast<std::int32_t>(files.pieces[topic.file][topic.header].offset)});
  return index_bytes(files.paths, records);
}

// Where two texts of megabytes first differ, and a few lines from there: a
// whole diff of them would take more memory than the test machine has.
std::string first_difference(const std::string& got, const std::string& want) {
  std::size_t at =
      std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first - got.begin();
  std::size_t line = got.rfind('\n', at == 0 ? 0 : at - 1);
  line = line == std::string::npos ? 0 : line + 1;
  return "at byte " + std::to_string(at) + " of " + std::to_string(got.size()) + " (wanted " +
         std::to_string(want.size()) + "): got \"" + got.substr(line, 80) + "\", wanted \"" +
         want.substr(line, 80) + "\"";
}

// Runs glossbind with args on CPU 0 alone and on all; both must give want.
void expect_same_on_any_cpus(const scratch_dir& dir, const std::vector<std::string>& args,
                             const run_result& want, const std::string& what) {
  std::vector<std::string> pinned{"-c", "0", GLOSSBIND_PATH};
  pinned.insert(pinned.end(), args.begin(), args.end());
  for (const run_result& got :
       {run_program(taskset, pinned, dir.path()), run_program(GLOSSBIND_PATH, args, dir.path())}) {
    EXPECT_EQ(got.status, want.status) << what;
    EXPECT_TRUE(got.err == want.err) << what << ": notices " << first_difference(got.err, want.err);
    EXPECT_TRUE(got.out == want.out) << what << ": the index differs from the model's";
  }
}

class ParallelBuild : public testing::Test {
 protected:
  void SetUp() override {
    if (::access(taskset, X_OK) != 0) GTEST_SKIP() << "needs taskset (Debian: util-linux)";
    if (usable_cpus() < 2) std::fprintf(stderr, "one CPU only: both runs use one\n");
  }
};

struct corpus_case {
  const char* what;
  std::size_t files;
  corpus_shape shape;
};

const corpus_case corpus_cases[] = {
    {"one large file", 1, {.bytes = 6 << 20}},
    {"several files that redefine each other's names", 3, {.bytes = 3 << 20, .name_pool = 300}},
    {"lines of megabytes across chunks", 2, {.bytes = 5 << 20, .giant_lines = true}},
    {"CR LF throughout", 2, {.bytes = 4 << 20, .crlf_only = true}},
    {"many small files", 60, {.bytes = 20000, .name_pool = 500}},
};

// Redefinitions by the hundred thousand, within chunks and across them,
// files and the notices that a worker's batch of names must wait to tell.
TEST_F(ParallelBuild, RedefinitionsByTheHundredThousand) {
  std::mt19937_64 random(11);
  std::string one_name = header_lines(1200000, [](std::size_t) { return std::string("x"); });
  std::string two_names =
      header_lines(900000, [](std::size_t i) { return std::string(i % 2 ? "a" : "b"); });
  std::string some_names =
      header_lines(600000, [&](std::size_t) { return "name" + std::to_string(random() % 3000); });
  std::string distinct =
      header_lines(500000, [](std::size_t i) { return "n" + std::to_string(i); });
  std::string too_long = header_lines(
      200000, [](std::size_t i) { return i % 3 ? std::string(40, 'L') : std::string("short"); });
  // x and y in turn on every 4th line for a thousand lines, then on every
  // 20th: the cache of a worker's names tells the repeats of the first
  // stretch, and rests in the second, whose repeats the sort finds; over
  // many chunks.
  std::string in_turn = header_lines(1500000, [](std::size_t i) {
    std::size_t every = i / 1000 % 2 == 0 ? 4 : 20;
    if (i % every != 0) return "n" + std::to_string(i);
    return std::string(i / every % 2 ? "x" : "y");
  });
  struct texts_case {
    const char* what;
    std::vector<std::string> texts;
  };
  const texts_case cases[] = {
      {"one name, megabytes of it", {one_name}},
      {"two names in turn", {two_names}},
      {"a few thousand names at random", {some_names}},
      {"distinct names, then all again in the next file", {distinct, distinct}},
      {"distinct names, then again backwards",
       {distinct,
        [&] {
          std::string back;
          for (std::size_t end = distinct.size(); end > 0;) {
            std::size_t begin = distinct.rfind('\n', end - 2);
            begin = begin == std::string::npos ? 0 : begin + 1;
            back += distinct.substr(begin, end - begin);
            end = begin;
          }
          return back;
        }()}},
      {"too-long names among redefinitions", {too_long, one_name}},
      {"two names told by the cache and by the sort in turn", {in_turn}},
      {"names across chunks and files, by cache and sort",
       {one_name, in_turn, two_names, one_name}},
  };
  for (const texts_case& c : cases) {
    scratch_dir dir;
    corpus files = write_texts(dir, c.texts);
    run_result want;
    want.status = 0;
    want.out = model_index_bytes(files, want.err);
    expect_same_on_any_cpus(dir, files.paths, want, c.what);
  }

  // A failure after them: every notice before it is told, none after.
  scratch_dir dir;
  corpus before = write_texts(dir, {two_names, one_name});
  run_result want;
  want.status = 1;
  model_index_bytes(before, want.err);
  want.err += "glossbind: File missing: No such file or directory.\n";
  expect_same_on_any_cpus(dir, {before.paths[0], before.paths[1], "missing", before.paths[0]}, want,
                          "a missing file after them");
}

TEST_F(ParallelBuild, OneCpuAndAllGiveTheModelsIndexAndNotices) {
  std::uint64_t seed = 1;
  for (const corpus_case& c : corpus_cases) {
    scratch_dir dir;
    corpus files = write_corpus(dir, seed++, c.files, c.shape);
    run_result want;
    want.status = 0;
    want.out = model_index_bytes(files, want.err);
    expect_same_on_any_cpus(dir, files.paths, want, c.what);
  }
}

// A failure in the middle of the inputs ends the run after the notices of
// everything before it, and only those.
TEST_F(ParallelBuild, AFailureComesAfterTheNoticesBeforeIt) {
  struct failure_case {
    const char* what;
    std::string operand;
    std::string message;
  };
  const failure_case cases[] = {
      {"a missing file", "missing", "glossbind: File missing: No such file or directory.\n"},
      {"a directory", ".", "glossbind: Is a directory.\n"},
      {"a path too long for its slot", std::string(300, 'p'),
       "glossbind: File " + std::string(300, 'p') + ": File name too long.\n"},
  };
  scratch_dir dir;
  corpus files = write_corpus(dir, 7, 4, {.bytes = 2 << 20, .name_pool = 400});
  corpus before{{files.paths[0], files.paths[1]}, {files.pieces[0], files.pieces[1]}};
  for (const failure_case& c : cases) {
    std::vector<std::string> args{before.paths[0], before.paths[1], c.operand, files.paths[2],
                                  files.paths[3]};
    run_result want;
    want.status = 1;
    model_index_bytes(before, want.err);
    want.err += c.message;
    expect_same_on_any_cpus(dir, args, want, c.what);
  }
}

}  // namespace
