// Fatal errors and the allocation that cannot fail.
//
// A program's failures are reported where they are detected: the functions
// below print "<program_name>: <message>.\n" on standard error and end the
// process with status 1 (the exit flushes standard output after the
// message). The lower layers that a caller must be able to recover from
// (help_reader, the header scan) return false or an error result with errno
// set instead, and their caller makes it fatal, a warning or a skip.
#pragma once

#include <cstddef>

// The name put in front of every fatal message: argv[0] after its last slash.
extern const char* program_name;

// Sets program_name from argv[0]; points into argv[0], copies nothing.
void set_program_name(const char* argv0);

// Threads that fail at once end the run once: the first to get here prints
// and exits, holding standard output so that no other thread writes to it
// meanwhile; the others wait for the end. The exit unwinds no stack: what a
// running thread uses stays, and a thread may call fatal wherever it is.
[[noreturn]] void fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A message in the same line format that does not end the run.
void warn(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The system text for errno; "Unexpected end of file" when errno is 0.
[[noreturn]] void fatal_errno();

// "File <name>: <system text>", with the same rule for errno 0.
[[noreturn]] void fatal_file(const char* name);
// The same message for a program that goes on to its next file.
void warn_file(const char* name);

// The frame of each program's main: sets program_name from argv[0], runs
// body and returns its status; an allocation that throws is a fatal error.
int run_main(int argc, char** argv, int (*body)(int argc, char** argv));

// The exit status of a fatal error: 1 unless a program sets another.
void set_fatal_status(int status);
int fatal_exit_status();

// Code that must survive a fatal error (a fuzz target; a program that
// skips what it cannot load) can catch it: a handler installed here gets
// each formatted message (without program name and full stop) in place of
// the print and exit, and must not return (it throws or exits). errno is
// then as it was when fatal was called, so that a handler can tell the
// kind of failure by its number rather than by its text.
// Returns the handler it replaces; null is the print and exit.
using fatal_handler = void (*)(const char* message);
fatal_handler set_fatal_handler(fatal_handler handler);

// Code that runs inside another program (the library) must neither print
// nor end it, and may run on many threads at once: handlers installed here
// serve the calling thread alone and come before the handler above. The
// fatal one must not return; the warning one gets each message that warn
// would print, in its place. Each returns the handler it replaces; null is
// "as without one".
fatal_handler set_thread_fatal_handler(fatal_handler handler);
using warning_handler = void (*)(const char* message);
warning_handler set_thread_warning_handler(warning_handler handler);

// A zero-filled block of count * size bytes; never null, also for a count of
// 0. An allocation that fails or a size beyond any object (PTRDIFF_MAX) is
// fatal.
void* xcalloc(std::size_t count, std::size_t size);
