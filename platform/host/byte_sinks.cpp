#include "platform/host/byte_sinks.h"

FileSink::~FileSink() { finish(); }

bool FileSink::finish() {
  if (!finished_) {
    finished_ = true;
    if ((owned_ ? fclose(file_) : fflush(file_)) != 0)
      failed_ = true;
  }
  return !failed_;
}

void FileSink::write(const void *bytes, size_t count) {
  if (finished_) { // the file is closed: nothing more reaches it
    failed_ = true;
    return;
  }
  if (fwrite(bytes, 1, count, file_) != count)
    failed_ = true;
}

FILE *create_output_file(const std::string &path) {
  return fopen(path.c_str(), "wb");
}
