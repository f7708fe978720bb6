// Paging what gloss writes when a person reads it on a terminal.
//
// When standard output is a terminal, it goes through $GLOSS_PAGER, else
// $PAGER, else less, run by /bin/sh -c as man and git run theirs, with
// LESS=FRX when LESS is not set. An empty command or "cat" means no pager,
// and so does a /bin/sh that cannot be started. A pipe or a file as
// standard output is never paged.
#pragma once

#include <sys/types.h>

class pager {
 public:
  // Starts the pager, if any, and points standard output at it.
  pager();
  ~pager() { finish(); }
  pager(const pager&) = delete;
  pager& operator=(const pager&) = delete;

  // Whether a failed write means that the reader quit the pager.
  bool running() const { return child_ > 0; }

  // Ends the output and waits for the pager to be quit.
  void finish();

 private:
  pid_t child_ = -1;
};
