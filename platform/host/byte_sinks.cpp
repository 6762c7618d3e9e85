#include "platform/host/byte_sinks.h"

FileSink::~FileSink() {
  if (owned_)
    fclose(file_);
  else
    fflush(file_);
}

void FileSink::write(const void *bytes, size_t count) {
  if (fwrite(bytes, 1, count, file_) != count)
    failed_ = true;
}

FILE *create_output_file(const std::string &path) {
  return fopen(path.c_str(), "wb");
}
