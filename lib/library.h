// What the handle and the iterator of the library hold, and how a call
// turns the failures of the code it runs into a status.
//
// The code under the library reports a failure where it meets it, by
// fatal (diagnostics.h), as the programs want it. A call of the library
// installs handlers for its own thread that turn a fatal error into an
// exception, caught at the call's end and made its status; errno tells
// the kind: ENOMEM is memory, 0 (an end of file where more was due, bytes
// that are no index) is a damaged file, anything else a failing read.
// Warnings, which the programs print, are collected for the call instead.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "diagnostics.h"
#include "gloss.h"
#include "index_path.h"

struct gloss {
  std::vector<path_index> path;
  bool index_only = false;  // GLOSS_INDEX_ONLY: no help file resolved

  // The message of the last failure, for gloss_message.
  void remember(std::string message) const;
  std::string last_message() const;

 private:
  mutable std::mutex mutex_;
  mutable std::string message_;
};

// Runs body, a callable returning a status, with the library's handlers
// for fatal errors and warnings; a failure in it is remembered on owner
// (on the thread's last failed open when owner is null) and becomes the
// status, errno as the failure left it.
template <typename Body>
int guarded(const gloss* owner, Body body);

namespace guard_detail {

struct failure {
  std::string message;
  int error;  // errno as it was
};

class handlers {
 public:
  handlers();
  ~handlers();
  handlers(const handlers&) = delete;
  handlers& operator=(const handlers&) = delete;

 private:
  fatal_handler previous_fatal_;
  warning_handler previous_warning_;
};

int fail(const gloss* owner, const std::string& message, int error);
int out_of_memory(const gloss* owner);

}  // namespace guard_detail

// What a call has warned of so far, oldest first.
const std::vector<guard_detail::failure>& call_warnings();

// Ends a call with the failure: its status, its message remembered.
[[noreturn]] void fail_with(const guard_detail::failure& failure);

// An argument that a function does not take: GLOSS_EINVAL, and message.
int invalid(const gloss* owner, const char* message);

// Nothing to give: GLOSS_NOT_FOUND, with message remembered.
int not_found(const gloss* owner, const std::string& message);

namespace guard_detail {}  // namespace guard_detail

template <typename Body>
int guarded(const gloss* owner, Body body) {
  try {
    guard_detail::handlers installed;
    return body();
  } catch (const guard_detail::failure& failure) {
    return guard_detail::fail(owner, failure.message, failure.error);
  } catch (const std::exception&) {  // what a container throws: no memory for it
    return guard_detail::out_of_memory(owner);
  }
}
