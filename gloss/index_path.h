// The indexes that gloss looks things up in, in order.
//
// Named by -f, only those, and each must load. Otherwise GLOSSPATH, a
// colon-separated list of index files and of folders whose files ending in
// ".idx" are taken in name order; an empty element stands for the default
// path: $XDG_DATA_HOME/gloss (~/.local/share/gloss), gloss under each folder
// of $XDG_DATA_DIRS (/usr/local/share:/usr/share), then ../share/gloss
// beside the folder of the program itself, each folder once. An element
// that does not exist is skipped; an index on the path that cannot be
// loaded is skipped with a warning.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "help_index.h"

struct path_index {
  std::unique_ptr<std::string> path;  // owned here: the index points into it
  help_index index;

  // The help file that slot path names, as it resolves: a relative path
  // beside the index when a file is there, else from the current folder.
  std::string help_file(const char* slot_path) const;
};

std::vector<path_index> load_index_path(const std::vector<std::string>& named);
