#include "platform/host/whole_transfers.h"

#include <errno.h>
#include <unistd.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include "platform/host/interrupted_calls.h"

namespace {

// Moves all the bytes through `transfer` (read or write), which may move
// fewer at a time. A call that moves nothing ends the transfer with EIO.
template <typename Byte, typename Transfer>
bool whole(int fd, Byte *at, size_t bytes, Transfer transfer) {
  while (bytes > 0) {
    const ssize_t done = uninterrupted([&] { return transfer(fd, at, bytes); });
#ifdef _WIN32
    // Windows's C runtime says EINVAL where the reader of a pipe has
    // closed it; it is EPIPE, as on POSIX.
    if (done < 0 && (GetLastError() == ERROR_NO_DATA ||
                     GetLastError() == ERROR_BROKEN_PIPE))
      errno = EPIPE;
#endif
    if (done == 0)
      errno = EIO;
    if (done <= 0)
      return false;
    at += done;
    bytes -= size_t(done);
  }
  return true;
}

} // namespace

bool write_all(int fd, const void *data, size_t bytes) {
  return whole(fd, static_cast<const char *>(data), bytes, ::write);
}

bool read_all(int fd, void *data, size_t bytes) {
  return whole(fd, static_cast<char *>(data), bytes, ::read);
}
