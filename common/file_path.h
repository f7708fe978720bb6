// The parts of a file's path that the programs take apart: its folder, and
// a path that another file names relative to its own folder.
#pragma once

#include <string>

// The folder that holds a file: its path up to the last slash, "/" for a
// file at the root, "." for a path without a slash.
std::string folder_of(const std::string& file);

// The path that file names as named (a symbolic link's target, a help file
// an index stores): as it is when absolute or when file has no folder part,
// else taken from file's folder.
std::string beside(const std::string& file, const std::string& named);
