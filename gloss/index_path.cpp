#include "index_path.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <utility>

#include "colon_list.h"
#include "diagnostics.h"
#include "file_path.h"

namespace {

std::string env_or(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

// ../share/gloss beside the folder that holds the running program, so that
// an install into any prefix finds its own example.
std::optional<std::string> beside_program() {
  std::string self(4096, '\0');
  ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= self.size()) return std::nullopt;
  self.resize(static_cast<std::size_t>(length));
  return folder_of(folder_of(self)) + "/share/gloss";
}

std::vector<std::string> default_folders() {
  std::string home = env_or("HOME", "");
  std::vector<std::string> folders{env_or("XDG_DATA_HOME", home + "/.local/share") + "/gloss"};
  for (const std::string& data :
       split_colon_list(env_or("XDG_DATA_DIRS", "/usr/local/share:/usr/share")))
    if (!data.empty()) folders.push_back(data + "/gloss");
  if (auto own = beside_program()) folders.push_back(*own);
  return folders;
}

// The path's elements with the default folders in place of empty ones,
// each once.
std::vector<std::string> path_elements() {
  const char* list = std::getenv("GLOSSPATH");
  std::vector<std::string> elements;
  auto add = [&](const std::string& element) {
    if (std::find(elements.begin(), elements.end(), element) == elements.end())
      elements.push_back(element);
  };
  for (const std::string& element : split_colon_list(list != nullptr ? list : "")) {
    if (!element.empty()) {
      add(element);
      continue;
    }
    for (const std::string& folder : default_folders()) add(folder);
  }
  return elements;
}

}  // namespace

std::vector<std::string> reader_languages(const char* wanted) {
  std::vector<std::string> values;
  if (wanted != nullptr) {
    values = split_colon_list(wanted);
  } else if (const char* language = std::getenv("LANGUAGE");
             language != nullptr && *language != '\0') {
    values = split_colon_list(language);
  } else {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
      const char* value = std::getenv(variable);
      if (value == nullptr || *value == '\0') continue;
      values.emplace_back(value);
      break;
    }
  }
  std::vector<std::string> languages;
  auto add = [&](std::string language) {
    if (std::find(languages.begin(), languages.end(), language) == languages.end())
      languages.push_back(std::move(language));
  };
  for (const std::string& value : values) {
    std::string language = value.substr(0, value.find_first_of(".@"));  // ll_CC
    if (language.empty() || language == "C" || language == "POSIX" || language[0] == '.' ||
        language.find('/') != std::string::npos)
      continue;
    add(language);
    if (std::size_t country = language.find('_'); country != std::string::npos && country > 0)
      add(language.substr(0, country));  // ll
  }
  return languages;
}

namespace {

// The index files of the path in the order of use, each file once.
class path_files {
 public:
  // only: the one file name that folders are searched for, else every
  // name ending in ".idx".
  explicit path_files(std::string only) : only_(std::move(only)) {}

  void add_element(const std::string& element, const std::vector<std::string>& languages) {
    struct stat status;
    if (::stat(element.c_str(), &status) != 0) return;  // not there: nothing to look in
    if (!S_ISDIR(status.st_mode)) {
      if (only_.empty() || name_in_folder(element) == only_) add_file(element, status);
      return;
    }
    for (const std::string& language : languages) add_folder(element + "/" + language);
    add_folder(element);
  }

  // A file of a folder, or a file element: a regular file is taken, and
  // anything else skipped without opening it, as a FIFO without a writer
  // would block the open and a device may never end.
  void add_file(const std::string& path, const struct stat& status) {
    if (!S_ISREG(status.st_mode)) {
      warn("%s is no regular file; skipped", path.c_str());
      return;
    }
    if (seen_.insert({status.st_dev, status.st_ino}).second) files.push_back(path);
  }

  std::vector<std::string> files;

 private:
  // Its files ending in ".idx", in name order; nothing when it is no folder.
  void add_folder(const std::string& folder) {
    DIR* opened = ::opendir(folder.c_str());
    if (opened == nullptr) return;
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(opened)) {
      std::string name = entry->d_name;
      bool wanted = only_.empty() ? name.size() > 4 && name.ends_with(".idx") : name == only_;
      if (wanted) names.push_back(folder + "/" + name);
    }
    ::closedir(opened);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      struct stat status;
      if (::stat(name.c_str(), &status) != 0) {
        warn("File %s: %s; skipped", name.c_str(), std::strerror(errno));
        continue;
      }
      add_file(name, status);
    }
  }

  std::string only_;
  std::set<std::pair<dev_t, ino_t>> seen_;
};

struct load_failure {
  std::string message;
  int error;
};

[[noreturn]] void throw_failure(const char* message) { throw load_failure{message, errno}; }

// An index of the path that cannot be loaded is skipped with a warning,
// errno then telling the kind of failure as it did for the load.
std::optional<help_index> load_or_warn(const char* path) {
  fatal_handler previous = set_thread_fatal_handler(throw_failure);
  std::optional<help_index> index;
  try {
    index.emplace(load_index(path));
  } catch (const load_failure& failure) {
    errno = failure.error;
    warn("%s", failure.message.c_str());
  }
  set_thread_fatal_handler(previous);
  return index;
}

// The indexes of a long path hold no descriptor between reads, so that
// thousands of them stay far below any limit on open files; the first ones
// keep theirs and are read without opening them again: 64, or a quarter of
// a lower limit, which leaves the rest to help files, the pager and the
// indexes that are opened again.
std::size_t indexes_holding_a_descriptor() {
  constexpr std::size_t most = 64;
  rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return most;
  return std::min<std::size_t>(most, limit.rlim_cur / 4);
}

}  // namespace

path_index::path_index(std::unique_ptr<std::string> path, help_index index, bool named)
    : path(std::move(path)), index(std::move(index)), named_(named) {}

const std::string* path_index::reject(const std::string& problem, bool strict) const {
  if (strict) fatal("%s", problem.c_str());
  if (!warned_->exchange(true)) warn("%s; skipped", problem.c_str());
  return nullptr;
}

const std::string* path_index::resolve(const topic_record& record, bool strict) const {
  if (!index.can_place(record)) return reject(index.damaged(), strict);
  return checked(record.file_number, strict);
}

const std::string* path_index::help_file_or_fatal(const topic_record& record) const {
  return resolve(record, true);
}

const path_index::resolved_file& path_index::resolved(std::int32_t file_number) const {
  if (resolved_.empty()) resolved_.resize(static_cast<std::size_t>(index.header().file_count));
  resolved_file& file = resolved_[static_cast<std::size_t>(file_number)];
  if (file.known != resolved_file::state::unknown) return file;
  std::optional<help_index::path_slot> slot = index.stored_path(file_number);
  if (!slot) {
    file.known = resolved_file::state::damaged;
    return file;
  }
  const char* stored = slot->data();
  // Beside an index named without a folder is the current folder itself.
  std::string beside_index = beside(*path, stored);
  file.known = resolved_file::state::found;
  if (::access(beside_index.c_str(), F_OK) == 0)
    file.path = std::move(beside_index);
  else if (::access(stored, F_OK) == 0)
    file.path = stored;
  else
    file = {resolved_file::state::missing, stored, errno};
  return file;
}

const std::string* path_index::help_file_at(std::int32_t file_number) const {
  return checked(file_number, named_);
}

const std::string* path_index::checked(std::int32_t file_number, bool strict) const {
  if (!index.names_a_slot(file_number)) return reject(index.damaged(), strict);
  const resolved_file& file = resolved(file_number);
  switch (file.known) {
    case resolved_file::state::found: return &file.path;
    case resolved_file::state::missing:
      errno = file.error;  // as the search for it left it, every time it is asked for
      return reject(*path + " names " + file.path + ", found neither beside it nor here", strict);
    default: return reject(index.damaged(), strict);
  }
}

void path_index::resolve_help_files() const {
  for (std::int32_t number = 0; number < index.header().file_count; ++number) resolved(number);
}

std::vector<path_index> load_index_path(const std::vector<std::string>& named,
                                        const path_query& query) {
  std::vector<path_index> indexes;
  const std::size_t holding = indexes_holding_a_descriptor();
  auto keep = [&](const std::string& file, bool must_load) {
    auto path = std::make_unique<std::string>(file);
    std::optional<help_index> index =
        must_load ? load_index(path->c_str()) : load_or_warn(path->c_str());
    if (!index) return;
    if (!must_load && indexes.size() >= holding) index->close_between_reads();
    indexes.emplace_back(std::move(path), std::move(*index), must_load);
  };
  if (!named.empty()) {
    std::set<std::pair<dev_t, ino_t>> seen;
    for (const std::string& file : named) {
      struct stat status;
      if (::stat(file.c_str(), &status) == 0 && !seen.insert({status.st_dev, status.st_ino}).second)
        continue;  // named twice
      keep(file, true);
    }
    return indexes;
  }
  path_files files(query.app.empty() ? "" : query.app + ".idx");
  std::vector<std::string> elements = path_elements();
  // An application's own help is what it installed beside itself.
  if (auto own = beside_program(); own && !query.app.empty()) {
    std::erase(elements, *own);
    elements.insert(elements.begin(), *own);
  }
  for (const std::string& element : elements) files.add_element(element, query.languages);
  for (const std::string& file : files.files) keep(file, false);
  return indexes;
}
