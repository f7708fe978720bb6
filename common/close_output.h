// Ending the output of a program: what the exit would flush silently is
// flushed here, and a failure to write it is fatal.
#pragma once

#include <cstdio>

void close_output(std::FILE* stream);
