#include "index_path.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "diagnostics.h"

namespace {

std::string env_or(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

std::vector<std::string> split(const std::string& list) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t colon; (colon = list.find(':', start)) != std::string::npos; start = colon + 1)
    parts.push_back(list.substr(start, colon - start));
  parts.push_back(list.substr(start));
  return parts;
}

std::string folder_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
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
  for (const std::string& data : split(env_or("XDG_DATA_DIRS", "/usr/local/share:/usr/share")))
    if (!data.empty()) folders.push_back(data + "/gloss");
  if (auto own = beside_program()) folders.push_back(*own);
  return folders;
}

// The index files of one path element, in order.
std::vector<std::string> element_files(const std::string& element) {
  struct stat status;
  if (::stat(element.c_str(), &status) != 0) return {};
  if (!S_ISDIR(status.st_mode)) return {element};
  std::vector<std::string> files;
  if (DIR* folder = ::opendir(element.c_str())) {
    while (dirent* entry = ::readdir(folder)) {
      std::string name = entry->d_name;
      if (name.size() > 4 && name.ends_with(".idx")) files.push_back(element + "/" + name);
    }
    ::closedir(folder);
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The path's elements with the default folders in place of empty ones,
// each folder once.
std::vector<std::string> path_elements() {
  const char* list = std::getenv("GLOSSPATH");
  std::vector<std::string> elements;
  auto add = [&](const std::string& element) {
    if (std::find(elements.begin(), elements.end(), element) == elements.end())
      elements.push_back(element);
  };
  for (const std::string& element : split(list != nullptr ? list : "")) {
    if (!element.empty()) {
      add(element);
      continue;
    }
    for (const std::string& folder : default_folders()) add(folder);
  }
  return elements;
}

struct load_failure {
  std::string message;
};

[[noreturn]] void throw_failure(const char* message) { throw load_failure{message}; }

// An index of the path that cannot be loaded is skipped with a warning.
std::optional<help_index> load_or_warn(const char* path) {
  fatal_handler previous = set_fatal_handler(throw_failure);
  std::optional<help_index> index;
  try {
    index.emplace(load_index(path));
  } catch (const load_failure& failure) {
    warn("%s", failure.message.c_str());
  }
  set_fatal_handler(previous);
  return index;
}

}  // namespace

std::string path_index::help_file(const char* slot_path) const {
  std::size_t slash = path->rfind('/');
  // Beside an index named without a folder is the current folder itself.
  if (slot_path[0] == '/' || slash == std::string::npos) return slot_path;
  std::string beside = path->substr(0, slash + 1) + slot_path;
  return ::access(beside.c_str(), F_OK) == 0 ? beside : slot_path;
}

std::vector<path_index> load_index_path(const std::vector<std::string>& named) {
  std::vector<path_index> indexes;
  auto keep = [&](const std::string& file, bool must_load) {
    auto path = std::make_unique<std::string>(file);
    std::optional<help_index> index =
        must_load ? load_index(path->c_str()) : load_or_warn(path->c_str());
    if (index) indexes.push_back({std::move(path), std::move(*index)});
  };
  if (!named.empty()) {
    for (const std::string& file : named) keep(file, true);
    return indexes;
  }
  for (const std::string& element : path_elements())
    for (const std::string& file : element_files(element)) keep(file, false);
  return indexes;
}
