/*
 * Flushes, then closes; ferror also catches a write that failed earlier.
 */
#include "close_output.h"

#include "diagnostics.h"

void close_output(std::FILE* stream) {
  if (std::fflush(stream) != 0 || std::ferror(stream)) fatal_errno();
  if (std::fclose(stream) != 0) fatal_errno();
}
