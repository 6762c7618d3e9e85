/*
 * Opens directories and stats files whose paths may reach PATH_MAX. open_directory walks such a
 * path piece by piece, holding one descriptor of its own at a time; open_parent and
 * stat_any_length build on it. A returned descriptor belongs to the caller.
 */
#include "platform/host/long_paths.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

namespace {

constexpr int directory_flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// Opens `piece` from `at`, closing `at` when it was opened here.
int open_piece(int at, bool owned, const std::string &piece) {
  const int fd = ::openat(at, piece.c_str(), directory_flags);
  const int error = errno;
  if (owned)
    ::close(at);
  // close may change errno, and callers need the reason openat failed.
  errno = error;
  return fd;
}

} // namespace

int open_directory(const std::string &path, int at) {
  bool owned = false;
  size_t start = 0;
  // Every piece but the last ends before a "/" and is shorter than
  // PATH_MAX.
  while (path.size() - start >= PATH_MAX) {
    // The slash lies at most PATH_MAX - 1 bytes past start, which leaves room for the terminating
    // NUL.
    const size_t cut = path.rfind('/', start + PATH_MAX - 1);
    if (cut == std::string::npos || cut < start) {
      errno = ENAMETOOLONG; // one name longer than any the host allows
      if (owned)
        ::close(at);
      return -1;
    }
    const std::string piece = cut == 0 ? "/" : path.substr(start, cut - start);
    at = open_piece(at, owned, piece.empty() ? "." : piece);
    // open_piece has already closed the previous descriptor, even on failure.
    if (at < 0)
      return -1;
    owned = true;
    start = cut + 1;
  }
  const std::string rest = path.substr(start);
  return open_piece(at, owned, rest.empty() ? "." : rest);
}

int open_parent(const std::string &path, std::string &name) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    name = path;
    return open_directory(".");
  }
  name = path.substr(slash + 1);
  return open_directory(slash == 0 ? "/" : path.substr(0, slash));
}

bool stat_any_length(const std::string &path, struct stat &info) {
  if (path.size() < PATH_MAX)
    return ::stat(path.c_str(), &info) == 0;
  std::string name;
  const int dir = open_parent(path, name);
  if (dir < 0)
    return false;
  // A path ending in "/" leaves no name, so the opened directory itself is examined.
  const bool ok =
      ::fstatat(dir, name.empty() ? "." : name.c_str(), &info, 0) == 0;
  const int error = errno;
  ::close(dir);
  errno = error;
  return ok;
}
