// Where the trace, the frames, the WAV file and the text screen go: a host
// file or a standard stream.
#pragma once

#include <stdio.h>

#include <string>

#include "platform/emulated_pc/host_io.h"

class FileSink final : public ByteSink {
public:
  // Takes ownership of `file` when `owned`.
  FileSink(FILE *file, bool owned) : file_(file), owned_(owned) {}
  ~FileSink() override;
  void write(const void *bytes, size_t count) override;
  void flush() override;
  bool failed() const { return failed_; }
  // The errno of the first failure, 0 when none or none was told.
  int error() const { return error_; }
  // Closes an owned file (flushes a borrowed one); false when any of what
  // was written did not reach it.
  bool finish();

private:
  void note_failure(int error);

  FILE *file_;
  bool owned_;
  bool failed_ = false;
  int error_ = 0;
  bool finished_ = false;
};

// Creates or empties `path` for writing; null when the host refuses.
FILE *create_output_file(const std::string &path);
