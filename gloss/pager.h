// Paging what gloss writes when a person reads it on a terminal.
//
// When standard output is a terminal, it goes through $GLOSS_PAGER, else
// $PAGER, else less when PATH has it, run by /bin/sh -c as man and git run
// theirs, with LESS=FRX when LESS is not set. An empty command or "cat"
// means no pager, and so do a machine without less and a /bin/sh that
// cannot be started: the text is then written directly. A pipe or a file as
// standard output is never paged.
//
// The pager is borrowed, not owned: while it runs, gloss ignores SIGINT and
// SIGQUIT, which the pager gets at their defaults, so that Ctrl-C and
// Ctrl-\ reach the pager alone; and gloss waits for it before it ends, so
// that the shell never prompts under a pager that still holds the terminal.
#pragma once

#include <sys/types.h>

#include <csignal>
#include <string>

class pager {
 public:
  // Starts the pager, if any, and points standard output at it.
  pager();
  ~pager() { finish(); }
  pager(const pager&) = delete;
  pager& operator=(const pager&) = delete;

  // Whether a failed write may mean that the reader quit the pager.
  bool running() const { return child_ > 0; }

  // Ends the output, waits for the pager to end and takes SIGINT and
  // SIGQUIT back. False when the pager failed: it ended with a status other
  // than 0 (127 when the shell did not find it), or was killed by a signal
  // other than the reader's SIGINT and SIGQUIT and a closed pipe's SIGPIPE.
  bool finish();

  // The command line of the pager, for the message that it failed.
  const std::string& command() const { return command_; }

 private:
  pid_t child_ = -1;
  std::string command_;
  struct sigaction saved_interrupt_ {};
  struct sigaction saved_quit_ {};
};
