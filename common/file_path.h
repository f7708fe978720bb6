// The parts of a file's path that the programs take apart: its folder, its
// name in the folder, and a path that another file names relative to its
// own folder.
#pragma once

#include <string>
#include <string_view>

// The folder that holds a file: its path up to the last slash, "/" for a
// file at the root, "." for a path without a slash.
std::string folder_of(const std::string& file);

// The name of a file in its folder: its path after the last slash, all of
// it without one. A suffix of the path, so also NUL-terminated where the
// path is.
std::string_view name_in_folder(std::string_view file);

// The path that file names as named (a symbolic link's target, a help file
// an index stores): as it is when absolute or when file has no folder part,
// else taken from file's folder.
std::string beside(const std::string& file, const std::string& named);
