// Any help text through the builder and back through the viewer's search:
// every name the text defines is found, at a piece that opens its topic,
// and the records are in strictly ascending order.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "help_index.h"
#include "help_reader.h"
#include "index_build.h"
#include "index_format.h"
#include "topic_name.h"

namespace {

// The usable names of a file with the offset of their first definition.
std::map<std::string, std::int32_t> names_defined(const char* path) {
  std::map<std::string, std::int32_t> names;
  help_reader reader;
  FUZZ_CHECK(reader.open(path));
  piece header;
  std::string_view name;
  while (next_topic(reader, header, name) == help_reader::result::piece)
    if (name.size() < name_size) names.emplace(name, static_cast<std::int32_t>(header.offset));
  return names;
}

std::string build_index(const std::vector<const char*>& paths) {
  index_build build(paths);
  char* bytes = nullptr;
  std::size_t size = 0;
  std::FILE* out = ::open_memstream(&bytes, &size);
  build.write(out);
  std::fclose(out);
  std::string index(bytes, size);
  std::free(bytes);
  return index;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  catch_fatal_errors();
  // Two help files: the input cut in two, so that names meet again.
  std::string_view text(reinterpret_cast<const char*>(data), size);
  memory_file first(text.substr(0, size / 2));
  memory_file second(text.substr(size / 2));
  std::string index_bytes = build_index({first.path(), second.path()});

  // First definition wins: the first file's offsets, then the second's.
  std::map<std::string, std::pair<std::int32_t, std::int32_t>> expected;
  for (const auto& [name, offset] : names_defined(first.path())) expected[name] = {0, offset};
  for (const auto& [name, offset] : names_defined(second.path()))
    expected.emplace(name, std::pair{1, offset});

  memory_file index_file(index_bytes);
  help_index index = load_index(index_file.path());
  FUZZ_CHECK(index.header().file_count == 2);
  FUZZ_CHECK(index.header().topic_count == static_cast<std::int32_t>(expected.size()));
  FUZZ_CHECK(index_bytes.size() == header_size + 2 * slot_size + expected.size() * record_size);

  std::string previous;
  for (std::int32_t i = 0; i < index.header().topic_count; ++i) {
    topic_record record = index.record(i);
    std::string name(record_name(record));
    FUZZ_CHECK(i == 0 || compare_names(previous, name) < 0);
    previous = name;

    auto where = expected.find(name);
    FUZZ_CHECK(where != expected.end());
    FUZZ_CHECK(where->second == std::pair(record.file_number, record.offset));
    std::optional<topic_record> found = find_record(index, name);
    FUZZ_CHECK(found && found->offset == record.offset && found->file_number == record.file_number);

    auto path = index.stored_path(record.file_number);
    FUZZ_CHECK(path.has_value());
    help_reader reader;
    FUZZ_CHECK(reader.open(path->data()) && reader.seek(record.offset));
    piece header;
    FUZZ_CHECK(reader.next(header) == help_reader::result::piece);
    FUZZ_CHECK(is_topic_header(header.text) && topic_name(header.text) == name);
  }
  return 0;
}
