// Standard output and the progress line on standard error. A write that
// does not go through whole is remembered: the report then says so and
// ends with the exit code for an incomplete output, except when the reader
// closed the pipe early, which ends the report quietly.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <signal.h>

#include <string>

class ReportOutput {
public:
  // `at_once`: hand each part on as it comes (a terminal), not in blocks.
  ReportOutput(int fd, bool at_once) : fd_(fd), at_once_(at_once) {}

  void write(const std::string &text);
  // False once anything could not be written.
  bool flush();
  bool failed() const { return error_ != 0; }
  bool reader_gone() const; // the pipe's reader closed it
  // The one line for standard error after a failure.
  std::string failure_line() const;

private:
  int fd_;
  bool at_once_;
  std::string pending_;
  int error_ = 0;
};

// "kvnx-report: 120 of 1000 programs" on a terminal's standard error,
// once the work has taken a second, redrawn at most five times a second.
class ProgressLine {
public:
  ProgressLine(int fd, bool enabled);
  ~ProgressLine();
  bool shown() const { return shown_; }
  int fd() const { return fd_; }

  // The count of programs is known, and the second before the line
  // shows starts.
  void start(size_t total);
  void done(size_t finished);
  void clear(); // takes the line away, before standard output is written

  // Until the line goes, Ctrl-C takes it away, ends every worker and ends
  // the report as the signal ends it.
  void clear_on_interrupt();

private:
  int fd_;
  bool enabled_;
  size_t total_ = 0;
  volatile sig_atomic_t shown_ = false; // read by the Ctrl-C handler
  uint64_t started_ms_ = 0;
  uint64_t drawn_ms_ = 0;
};
