// Any bytes as an index: loading and looking up either gives results that
// are right for the records found, or ends with one of the viewer's own
// messages. A regular file and a pipe must answer alike.
#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "help_index.h"
#include "index_format.h"

namespace {

// What one load and a few lookups came to: every answer, or the message.
struct outcome {
  std::vector<std::string> answers;
  std::optional<std::string> failure;
  bool operator==(const outcome&) const = default;
};

outcome look_up(const std::string& path, const std::vector<std::string>& words) {
  outcome result;
  try {
    help_index index = load_index(path.c_str());
    for (const std::string& word : words) {
      std::optional<topic_record> record = find_record(index, word);
      if (!record) {
        result.answers.push_back("none");
        continue;
      }
      FUZZ_CHECK(record_name(*record) == word);
      auto help_file = index.stored_path(record->file_number);
      result.answers.push_back(help_file ? std::string(help_file->data()) : "damaged");
    }
  } catch (const fatal_error& error) {
    // The viewer's messages, with the path named as PATH.
    std::string message = error.message;
    if (auto at = message.find(path); at != std::string::npos)
      message.replace(at, path.size(), "PATH");
    FUZZ_CHECK(message == "File PATH: Unexpected end of file" ||
               message == "PATH is no help index file" || message == "Cannot allocate memory");
    result.failure = message;
  }
  return result;
}

// Reads the index from a pipe, which is read in full rather than on demand.
// Only for what fits the pipe's buffer.
std::optional<outcome> look_up_through_pipe(std::string_view bytes,
                                            const std::vector<std::string>& words) {
  int ends[2];
  FUZZ_CHECK(::pipe(ends) == 0);
  bool fits = ::fcntl(ends[1], F_GETPIPE_SZ) >= static_cast<int>(bytes.size()) &&
              ::write(ends[1], bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  ::close(ends[1]);
  std::optional<outcome> result;
  if (fits) result = look_up("/proc/self/fd/" + std::to_string(ends[0]), words);
  ::close(ends[0]);
  return result;
}

std::span<const std::byte, header_size> header_bytes(std::string_view bytes) {
  return std::as_bytes(std::span<const char, header_size>(bytes.data(), header_size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  catch_fatal_errors();
  std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // Look up the names the records hold, and words that are in no index.
  std::vector<std::string> words{"", "a", "zzzz", std::string(40, 'n')};
  if (size >= header_size) {
    index_header header = decode_header(header_bytes(bytes));
    std::size_t records = header_size + std::size_t(std::max(header.file_count, 0)) * slot_size;
    for (std::size_t at = records; at + record_size <= size && words.size() < 40; at += record_size)
      words.emplace_back(bytes.substr(at, strnlen(bytes.data() + at, name_size)));
  }

  memory_file file(bytes);
  outcome from_file = look_up(file.path(), words);

  // A pipe allocates what the header announces, one block after the other
  // (a negative count fails before any allocation); keep that small.
  if (size >= header_size) {
    index_header header = decode_header(header_bytes(bytes));
    auto small = [](std::int32_t count, std::size_t item) {
      return count < 0 || std::size_t(count) * item <= (1u << 20);
    };
    if (header.file_count < 0 ||
        (small(header.file_count, slot_size) && small(header.topic_count, record_size))) {
      std::optional<outcome> from_pipe = look_up_through_pipe(bytes, words);
      if (from_pipe) FUZZ_CHECK(*from_pipe == from_file);
    }
  }
  return 0;
}
