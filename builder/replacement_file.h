// The new file that is to replace a target, while it is written.
//
// It is made beside the target under a hidden name of the target's own
// pattern (".lib.idx.glossbind.Ab12Cd" for lib.idx) and locked (flock) for
// as long as it bears that name, so that no other run takes it for a
// leftover. Until it is renamed over the target, the exit and every signal
// whose default action ends the process remove it, and the signal then ends
// the process as it would have; a signal that the caller ignores stays
// ignored. A file of the pattern that nobody holds locked was left by a run
// killed beyond catching (SIGKILL, a crash of the machine): making a new
// one removes those first. One process writes one replacement at a time.
#pragma once

#include <string>

#include "file_descriptor.h"

class replacement_file {
 public:
  replacement_file() = default;
  ~replacement_file();  // removes the file unless it was put in place
  replacement_file(const replacement_file&) = delete;
  replacement_file& operator=(const replacement_file&) = delete;

  // Makes the file beside target and returns a descriptor to write it
  // through, which the caller closes; -1, with errno set, when it cannot be
  // made.
  int create(const std::string& target);

  // Renames the file over its target and flushes the folder; false, with
  // errno set, when the rename fails.
  bool put_in_place();

 private:
  std::string target_;
  std::string name_;  // the file's name while it has one; else empty
  file_descriptor
      lock_;  // holds the lock until the rename, once the caller has closed its descriptor
};
