/*
 * Keeps standard output and error usable from start to end: closed descriptors are filled before
 * other files open, and the last flush is checked.
 */
#include "platform/host/standard_output.h"

#include <errno.h>
#include <string.h>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#ifndef _WIN32
void hold_closed_standard_streams() {
  for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
      continue;
    int held = ::open("/dev/null", O_RDONLY);
    // open takes the lowest free number, often fd itself; closing it then would leave the stream
    // closed again.
    if (held != -1 && held != fd) {
      ::dup2(held, fd);
      ::close(held);
    }
  }
}
#endif

bool finish_standard_output(FileSink &standard_output, FILE *standard_error) {
  if (standard_output.finish())
    return true;
  int error = standard_output.error();
  if (error != EPIPE)
    fprintf(standard_error, "kvnx: standard output: cannot write in full%s%s\n",
            error ? ": " : "", error ? strerror(error) : "");
  return false;
}
