// In-process hot paths: reading help text, the builder's sort, name order
// and index lookups.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "help_index.h"
#include "help_reader.h"
#include "index_build.h"
#include "index_format.h"
#include "record_order.h"
#include "worker_pool.h"

namespace {

// The generator is seeded with a constant by each caller, so a benchmark sees the same names in
// every run. Lengths run from 3 to 31 (3 plus 0 to 28), and nothing filters out repeats, which are
// likeliest among the short names.
std::vector<std::string> random_names(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::string> names;
  for (std::size_t i = 0; i < count; ++i) {
    std::string name(3 + random() % 29, ' ');
    for (char& c : name) c = static_cast<char>('a' + random() % 26);
    names.push_back(name);
  }
  return names;
}

// The process id keeps two runs at once apart; within one process the same name gives the same
// path, so each benchmark picks its own and removes it at the end.
std::string temp_path(const std::string& name) {
  return (std::filesystem::temp_directory_path() /
          ("gloss-bench-" + std::to_string(::getpid()) + "-" + name))
      .string();
}

void write_file(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

void BM_read_help_text(benchmark::State& state) {
  const char* eol = state.range(0) ? "\r\n" : "\n";
  std::string text;
  for (const auto& name : random_names(200000, 1))
    text += ": " + name + eol + "Some text about " + name + "." + eol + eol + "#" + eol;
  std::string path = temp_path("text");
  write_file(path, text);
  for (auto _ : state) {
    // A new reader for each iteration, so opening the file is timed along with reading it to its
    // last piece.
    help_reader reader;
    reader.open(path.c_str());
    piece next;
    std::size_t pieces = 0;
    while (reader.next(next) == help_reader::result::piece) ++pieces;
    benchmark::DoNotOptimize(pieces);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  std::filesystem::remove(path);
}
BENCHMARK(BM_read_help_text)->Arg(0)->Arg(1)->ArgName("crlf");

// The builder's sort of the records found, with redefinitions (every
// tenth name defined twice), on one worker and on all.
void BM_record_order(benchmark::State& state) {
  std::vector<std::string> names = random_names(static_cast<std::size_t>(state.range(0)), 2);
  if (state.range(1)) std::sort(names.begin(), names.end());
  std::vector<topic_record> records;
  for (std::size_t i = 0; i < names.size(); ++i) {
    records.push_back(topic_record_of(names[i], 0, static_cast<std::int32_t>(i)));
    // At i = 20 this adds names[10] again at position 20, behind its own record at position 10.
    // Only i = 0 gives two records with the same place. 100000 names make 110000 records.
    if (i % 10 == 0)
      records.push_back(topic_record_of(names[i / 2], 0, static_cast<std::int32_t>(i)));
  }
  unsigned workers = state.range(2) ? usable_cpus() : 1;
  worker_pool pool(workers);
  // Grows the pool until it takes no more workers, ahead of the timed loop.
  pool.run([&](unsigned worker) {
    if (worker == 0)
      while (pool.add_worker()) {
      }
  });
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<scan_results> found(workers);
    for (std::size_t i = 0; i < records.size(); ++i) {
      // Cuts the records into contiguous parts, one a worker: of 110000 records and 4 workers,
      // record 27499 goes to part 0 and 27500 to part 1.
      scan_results& part = found[i * workers / records.size()];
      part.records.push_back(records[i]);
      // Kept in step with the records, as the chunk scan does.
      ++part.first_byte_count[static_cast<unsigned char>(records[i].name[0])];
    }
    state.ResumeTiming();
    // The clock runs until the next PauseTiming, so destroying order and found is timed too.
    record_order order(found, pool);
    benchmark::DoNotOptimize(order.unique_records().size());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(records.size()));
}
BENCHMARK(BM_record_order)
    ->ArgsProduct({{100000, 1000000}, {0, 1}, {0, 1}})
    ->ArgNames({"topics", "sorted", "all_cpus"})
    ->UseRealTime();

void BM_compare_names(benchmark::State& state) {
  std::vector<std::string> names = random_names(4096, 3);
  std::vector<topic_record> records;
  for (const auto& name : names) records.push_back(topic_record_of(name, 0, 0));
  std::size_t i = 0;
  for (auto _ : state) {
    // The mask wraps at 4096 records: i = 600 compares 600 with 4201 & 4095 = 105. The two indexes
    // differ by 6i + 1, which is odd, so no record meets itself.
    benchmark::DoNotOptimize(name_less(records[i & 4095], records[(i * 7 + 1) & 4095]));
    ++i;
  }
}
BENCHMARK(BM_compare_names);

void BM_load_index_and_find(benchmark::State& state) {
  std::vector<std::string> names = random_names(static_cast<std::size_t>(state.range(0)), 4);
  std::string help_path = temp_path("help");
  std::string help;
  for (const auto& name : names) help += ": " + name + "\n";
  write_file(help_path, help);
  std::string path = temp_path("index");
  {
    const char* paths[] = {help_path.c_str()};
    index_build build(paths);
    std::FILE* out = std::fopen(path.c_str(), "wb");
    build.write(out);
    // Closing flushes what write left in the stream, before load_index opens the file by its path.
    std::fclose(out);
  }
  std::size_t i = 0;
  for (auto _ : state) {
    help_index index = load_index(path.c_str());
    benchmark::DoNotOptimize(find_record(index, names[i++ % names.size()]));
  }
  std::filesystem::remove(path);
  std::filesystem::remove(help_path);
}
BENCHMARK(BM_load_index_and_find)->Arg(10)->Arg(100000)->Arg(1000000)->ArgName("topics");

}  // namespace

BENCHMARK_MAIN();
