/*
 * Cuts paths at their last slash, purely as text.
 */
#include "file_path.h"

std::string folder_of(const std::string& file) {
  std::size_t slash = file.rfind('/');
  // For "/a" the slash is at 0 and is kept, giving "/".
  return slash == std::string::npos ? "." : file.substr(0, slash == 0 ? 1 : slash);
}

std::string_view name_in_folder(std::string_view file) {
  std::size_t slash = file.rfind('/');
  return slash == std::string_view::npos ? file : file.substr(slash + 1);
}

std::string beside(const std::string& file, const std::string& named) {
  std::size_t slash = file.rfind('/');
  // The prefix keeps its slash: "a/b" and "c" give "a/c".
  return named.starts_with('/') || slash == std::string::npos ? named
                                                              : file.substr(0, slash + 1) + named;
}
