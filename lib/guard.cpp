/*
 * Turns fatal errors into exceptions and failures into status codes, with the state kept per
 * thread. While a handlers object lives, a fatal message is thrown together with its errno, and
 * warnings are collected and passed to the receiver; its destructor puts the previous handlers
 * back. fail stores a message in the handle or, without one, in open_message, and derives the
 * status from errno; gloss_message reads from the same two places.
 */
#include <cerrno>

#include "library.h"

namespace {

thread_local std::vector<guard_detail::failure> warnings;
thread_local std::string open_message;  // of the thread's last failed open
thread_local std::string handed_out;    // what gloss_message last gave
// Where the thread's warnings go, by gloss_on_warning.
thread_local gloss_warning_fn* warning_receiver = nullptr;
thread_local void* warning_data = nullptr;

[[noreturn]] void throw_failure(const char* message) {
  throw guard_detail::failure{message, errno};
}

void collect_warning(const char* message) {
  // Saved first and put back last, as the push and the receiver may change errno.
  int error = errno;
  warnings.push_back({message, error});
  if (warning_receiver != nullptr) {
    // The receiver runs as the caller's code, outside the library's
    // handlers: a warning it prints or a failure it ends on is its own.
    fatal_handler fatal_then = set_thread_fatal_handler(nullptr);
    warning_handler warning_then = set_thread_warning_handler(nullptr);
    warning_receiver(message, warning_data);
    set_thread_fatal_handler(fatal_then);
    set_thread_warning_handler(warning_then);
  }
  errno = error;
}

int status_of(int error) {
  // An errno of 0 is taken to mean that no system call failed and the data itself is damaged;
  // ENOENT, for one, gives GLOSS_EIO.
  if (error == ENOMEM) return GLOSS_ENOMEM;
  return error == 0 ? GLOSS_EFORMAT : GLOSS_EIO;
}

void remember(const gloss* owner, std::string message) {
  if (owner != nullptr)
    owner->remember(std::move(message));
  else
    open_message = std::move(message);
}

}  // namespace

void gloss::remember(std::string message) const {
  std::lock_guard lock(mutex_);
  message_ = std::move(message);
}

std::string gloss::last_message() const {
  // The copy is made under the lock, since another thread sharing the handle may replace message_
  // meanwhile.
  std::lock_guard lock(mutex_);
  return message_;
}

const std::vector<guard_detail::failure>& call_warnings() { return warnings; }

void fail_with(const guard_detail::failure& failure) { throw failure; }

namespace guard_detail {

handlers::handlers()
    : previous_fatal_(set_thread_fatal_handler(throw_failure)),
      previous_warning_(set_thread_warning_handler(collect_warning)) {
  // call_warnings then holds what arose since this object was made, nothing from earlier calls on
  // the thread.
  warnings.clear();
}

handlers::~handlers() {
  set_thread_fatal_handler(previous_fatal_);
  set_thread_warning_handler(previous_warning_);
}

int fail(const gloss* owner, const std::string& message, int error) {
  try {
    remember(owner, message);
  } catch (const std::exception&) {
    // The status says it all when even the message finds no memory.
  }
  // Set after remember, whose allocation may change errno.
  errno = error;
  return status_of(error);
}

int out_of_memory(const gloss* owner) { return fail(owner, "out of memory", ENOMEM); }

}  // namespace guard_detail

int invalid(const gloss* owner, const char* message) {
  // The status from fail is dropped, since status_of would turn EINVAL into GLOSS_EIO.
  guard_detail::fail(owner, message, EINVAL);
  return GLOSS_EINVAL;
}

int not_found(const gloss* owner, const std::string& message) {
  remember(owner, message);
  return GLOSS_NOT_FOUND;
}

extern "C" const char* gloss_message(const gloss* g) {
  try {
    // A copy per thread keeps the returned pointer valid when another thread's failure replaces
    // the handle's message.
    handed_out = g != nullptr ? g->last_message() : open_message;
  } catch (const std::exception&) {
    return "out of memory";
  }
  return handed_out.c_str();
}

extern "C" void gloss_on_warning(gloss_warning_fn* fn, void* data) {
  warning_receiver = fn;
  warning_data = data;
}

extern "C" const char* gloss_strerror(int status) {
  switch (status) {
    case GLOSS_OK: return "Success";
    case GLOSS_NOT_FOUND: return "Not found";
    case GLOSS_EIO: return "Input/output error";
    case GLOSS_EFORMAT: return "Damaged index or help file";
    case GLOSS_ENOMEM: return "Out of memory";
    case GLOSS_EINVAL: return "Invalid argument";
    default: return "Unknown status";
  }
}

extern "C" const char* gloss_version(void) { return GLOSS_LIBRARY_VERSION; }
