// Faults for kvnx-report's workers, preloaded into the built binary by the
// tests: a worker that opens the program named by KVNX_SHIM_KILL is killed
// by SIGKILL, as the system kills a process out of memory; the first one
// that opens the program named by KVNX_SHIM_PAUSE holds it open and waits
// to be killed, for 20 s at most (it creates the file KVNX_SHIM_MARK, so that
// the one after it goes on); one that opens KVNX_SHIM_SLOW's program takes
// 1.2 s to; one that opens KVNX_SHIM_HALF's program sends half its part
// and then stops itself (SIGSTOP), as a worker stopped in the middle of a
// part larger than the pipe holds.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

bool names(const char *path, const char *variable) {
  const char *name = getenv(variable);
  const char *slash = strrchr(path, '/');
  return name && strcmp(slash ? slash + 1 : path, name) == 0;
}

using OpenAt = int (*)(int, const char *, int, ...);
using Write = ssize_t (*)(int, const void *, size_t);

// The worker's pipe of parts.
constexpr int parts_fd = 4;
bool halving = false; // its next part goes half

int real_openat(int dir, const char *path, int flags, mode_t mode) {
  static const OpenAt next =
      reinterpret_cast<OpenAt>(dlsym(RTLD_NEXT, "openat"));
  return next(dir, path, flags, mode);
}

int faulty_openat(int dir, const char *path, int flags, mode_t mode) {
  if (names(path, "KVNX_SHIM_KILL"))
    raise(SIGKILL);
  if (names(path, "KVNX_SHIM_SLOW"))
    usleep(1200000);
  if (names(path, "KVNX_SHIM_HALF"))
    halving = true;
  const int fd = real_openat(dir, path, flags, mode);
  const char *mark = getenv("KVNX_SHIM_MARK");
  if (fd >= 0 && mark && names(path, "KVNX_SHIM_PAUSE")) {
    const int made =
        real_openat(AT_FDCWD, mark, O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (made >= 0) {
      close(made);
      sleep(20); // a test that fails to kill it leaves it not for long
    }
  }
  return fd;
}

mode_t mode_of(int flags, va_list args) {
  return (flags & (O_CREAT | O_TMPFILE)) ? mode_t(va_arg(args, int)) : 0;
}

} // namespace

extern "C" int openat(int dir, const char *path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_of(flags, args);
  va_end(args);
  return faulty_openat(dir, path, flags, mode);
}

extern "C" int openat64(int dir, const char *path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_of(flags, args);
  va_end(args);
  return faulty_openat(dir, path, flags, mode);
}

extern "C" ssize_t write(int fd, const void *data, size_t bytes) {
  static const Write next = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "write"));
  if (fd != parts_fd || !halving)
    return next(fd, data, bytes);
  halving = false;
  const ssize_t sent = next(fd, data, bytes / 2);
  raise(SIGSTOP);
  return sent;
}
