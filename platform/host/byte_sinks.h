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

// Where the files that a run writes go: the trace, the frames and the
// sound file the user named. Each is opened before any is changed, so that
// a run refused for one of them leaves every file as it was.
class OutputFiles {
public:
  virtual ~OutputFiles() = default;
  // `path` open for writing with its bytes as they are, made where it is
  // missing (`made` then says so); null when the host refuses it.
  virtual FILE *open_unchanged(const std::string &path, bool &made) = 0;
  // Empties a file so opened, before the run writes to it; false when the
  // host refuses.
  virtual bool empty(FILE *file) = 0;
  // Takes away a file that open_unchanged made, when the run is refused.
  virtual void take_away(const std::string &path) = 0;
};

// The host's own files. Only a regular file is emptied: a device such as
// /dev/null, or a FIFO, is written as it is.
class HostOutputFiles final : public OutputFiles {
public:
  FILE *open_unchanged(const std::string &path, bool &made) override;
  bool empty(FILE *file) override;
  void take_away(const std::string &path) override;
};
