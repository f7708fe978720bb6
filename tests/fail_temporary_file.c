/* Preloaded into a program under test (LD_PRELOAD), makes its temporary
   files fail to be created, with the error number that
   FAIL_TEMPORARY_FILE_ERRNO holds: the full disks, exhausted quotas and
   refusing folders that a test cannot easily make. Without that variable
   every call goes through. Written in C so that it brings no runtime of its
   own into the program it is loaded into. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>

/* True, with errno set, when the call is to fail. */
static int failing(void) {
  const char* value = getenv("FAIL_TEMPORARY_FILE_ERRNO");
  if (value == NULL || atoi(value) == 0) return 0;
  errno = atoi(value);
  return 1;
}

int mkstemp(char* pattern) {
  if (failing()) return -1;
  int (*real)(char*);
  *(void**)&real = dlsym(RTLD_NEXT, "mkstemp");
  return real(pattern);
}

int mkostemp(char* pattern, int flags) {
  if (failing()) return -1;
  int (*real)(char*, int);
  *(void**)&real = dlsym(RTLD_NEXT, "mkostemp");
  return real(pattern, flags);
}
