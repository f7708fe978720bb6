#include "diagnostics.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "file_path.h"

const char* program_name = "";

static fatal_handler current_handler = nullptr;
static int fatal_status = 1;
static thread_local fatal_handler thread_fatal_handler = nullptr;
static thread_local warning_handler thread_warning_handler = nullptr;

void set_fatal_status(int status) { fatal_status = status; }
int fatal_exit_status() { return fatal_status; }

fatal_handler set_fatal_handler(fatal_handler handler) {
  fatal_handler previous = current_handler;
  current_handler = handler;
  return previous;
}

fatal_handler set_thread_fatal_handler(fatal_handler handler) {
  fatal_handler previous = thread_fatal_handler;
  thread_fatal_handler = handler;
  return previous;
}

warning_handler set_thread_warning_handler(warning_handler handler) {
  warning_handler previous = thread_warning_handler;
  thread_warning_handler = handler;
  return previous;
}

void set_program_name(const char* argv0) {
  if (argv0 == nullptr) return;  // a caller may exec us with an empty argv
  program_name = name_in_folder(argv0).data();
}

namespace {

// A message as printf would format it, whole: most fit the buffer on the
// stack; a longer one (a long path) gets a block of its own, and only when
// even that cannot be had is it cut to the buffer.
class formatted {
 public:
  formatted(const char* format, va_list args) {
    va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(buffer_, sizeof buffer_, format, args);
    if (length >= static_cast<int>(sizeof buffer_)) {
      std::size_t size = static_cast<std::size_t>(length) + 1;
      whole_.reset(static_cast<char*>(std::malloc(size)));
      if (whole_) std::vsnprintf(whole_.get(), size, format, again);
    }
    va_end(again);
  }
  const char* text() const { return whole_ ? whole_.get() : buffer_; }

 private:
  struct free_block {
    void operator()(char* block) const { std::free(block); }
  };
  char buffer_[1024];
  std::unique_ptr<char, free_block> whole_;
};

void print_line(const char* message) { std::fprintf(stderr, "%s: %s.\n", program_name, message); }

}  // namespace

void fatal(const char* format, ...) {
  int error = errno;  // formatting may change it
  va_list args;
  va_start(args, format);
  formatted message(format, args);
  va_end(args);
  errno = error;
  if (thread_fatal_handler != nullptr) thread_fatal_handler(message.text());
  if (current_handler != nullptr) current_handler(message.text());
  // Workers that fail at once (all out of memory) end the run once, with
  // one message: the first prints and exits, the others wait for the end.
  // The one that exits may fail again on its way out and still says so.
  static std::atomic_flag ending = ATOMIC_FLAG_INIT;
  static thread_local bool ends_the_run = false;
  if (ending.test_and_set() && !ends_the_run)
    for (;;) ::pause();
  ends_the_run = true;
  print_line(message.text());
  // The exit flushes every stream without its lock, while the other
  // threads may still write (glosscheck's findings, on the calling thread,
  // while a worker ends the run): holding standard output keeps them out
  // of it until the process is gone. The run's data stays where it is, as
  // the exit unwinds no stack.
  ::flockfile(stdout);
  std::exit(fatal_status);
}

void warn(const char* format, ...) {
  va_list args;
  va_start(args, format);
  formatted message(format, args);
  va_end(args);
  if (thread_warning_handler != nullptr)
    thread_warning_handler(message.text());
  else
    print_line(message.text());
}

// A short read at the end of a file sets no error number; "Success" would
// be a lie there.
static const char* error_text() {
  return errno == 0 ? "Unexpected end of file" : std::strerror(errno);
}

void fatal_errno() { fatal("%s", error_text()); }

void fatal_file(const char* name) { fatal("File %s: %s", name, error_text()); }

void warn_file(const char* name) { warn("File %s: %s", name, error_text()); }

int run_main(int argc, char** argv, int (*body)(int argc, char** argv)) {
  set_program_name(argc > 0 ? argv[0] : nullptr);
  try {
    return body(argc, argv);
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    fatal_errno();
  }
}

void* xcalloc(std::size_t count, std::size_t size) {
  // No object can be larger than PTRDIFF_MAX bytes.
  if (size != 0 && count > PTRDIFF_MAX / size) {
    errno = ENOMEM;
    fatal_errno();
  }
  // calloc may return null for an empty block; one byte keeps "never null".
  std::size_t bytes = count * size;
  void* block = std::calloc(bytes == 0 ? 1 : bytes, 1);
  if (block == nullptr) {
    errno = ENOMEM;
    fatal_errno();
  }
  return block;
}
