#include "platform/host/byte_sinks.h"

#include <errno.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// The error of a write that failed. Windows's C runtime says EINVAL where
// the reader of a pipe has closed it; it is EPIPE, as on POSIX.
int write_error() {
#ifdef _WIN32
  const DWORD error = GetLastError();
  if (error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE)
    return EPIPE;
#endif
  return errno;
}

} // namespace

FileSink::~FileSink() { finish(); }

void FileSink::note_failure(int error) {
  if (!failed_)
    error_ = error;
  failed_ = true;
}

bool FileSink::finish() {
  if (!finished_) {
    finished_ = true;
    if ((owned_ ? fclose(file_) : fflush(file_)) != 0)
      note_failure(write_error());
  }
  return !failed_;
}

void FileSink::write(const void *bytes, size_t count) {
  if (finished_) { // the file is closed: nothing more reaches it
    note_failure(0);
    return;
  }
  if (fwrite(bytes, 1, count, file_) != count)
    note_failure(write_error());
}

// A live terminal is flushed after every picture: a failure there is as
// much a loss as one at the end.
void FileSink::flush() {
  if (!finished_ && fflush(file_) != 0)
    note_failure(write_error());
}

#ifndef _WIN32
FILE *HostOutputFiles::open_unchanged(const std::string &path, bool &made) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  made = fd >= 0;
  if (fd < 0 && errno == EEXIST)
    fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  // A link that leads nowhere yet: its file is made where it leads, and
  // stays, as a plain open for writing would leave it.
  if (fd < 0 && errno == ENOENT && !made)
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0)
    return nullptr;
  FILE *file = ::fdopen(fd, "wb");
  if (!file) {
    ::close(fd);
    if (made)
      ::unlink(path.c_str());
  }
  return file;
}

bool HostOutputFiles::empty(FILE *file) {
  struct stat info {};
  const int fd = ::fileno(file);
  if (::fstat(fd, &info) != 0)
    return false;
  return !S_ISREG(info.st_mode) || ::ftruncate(fd, 0) == 0;
}

void HostOutputFiles::take_away(const std::string &path) {
  ::unlink(path.c_str());
}
#endif
