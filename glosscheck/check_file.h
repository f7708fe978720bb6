// What readers of a help text file will not see, found with the reader,
// the name rule and the display rules that the programs use.
#pragma once

#include <string>

#include "definitions.h"
#include "finding_output.h"
#include "worker_pool.h"

// Checks the help text file at path, shown as shown_path, and hands its
// findings to output. False when the file cannot be read (the message is
// given then); what was found before the failure is kept. A regular file
// is read by the workers of pool, side by side; what is found is the same
// for any number of them.
bool check_file(const char* path, const std::string& shown_path, definitions& defined,
                finding_output& output, worker_pool& pool);
