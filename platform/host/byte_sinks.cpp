#include "platform/host/byte_sinks.h"

#include <errno.h>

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
      note_failure(errno);
  }
  return !failed_;
}

void FileSink::write(const void *bytes, size_t count) {
  if (finished_) { // the file is closed: nothing more reaches it
    note_failure(0);
    return;
  }
  if (fwrite(bytes, 1, count, file_) != count)
    note_failure(errno);
}

// A live terminal is flushed after every picture: a failure there is as
// much a loss as one at the end.
void FileSink::flush() {
  if (!finished_ && fflush(file_) != 0)
    note_failure(errno);
}

FILE *create_output_file(const std::string &path) {
  return fopen(path.c_str(), "wb");
}
