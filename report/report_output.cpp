#include "report/report_output.h"
#include "report/whole_transfers.h"
#include "report/worker_process.h"

#include <errno.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr size_t block_bytes = 64 * 1024;
constexpr uint64_t progress_after_ms = 1000;
constexpr uint64_t progress_every_ms = 200;

uint64_t now_ms() {
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return uint64_t(now.tv_sec) * 1000 + uint64_t(now.tv_nsec) / 1000000;
}

// A progress line that cannot be written is simply not shown.
void write_quietly(int fd, const std::string &text) {
  write_all(fd, text.data(), text.size());
}

const ProgressLine *interrupted_line = nullptr;
constexpr char clearing[] = "\r\033[K";

// Only what a signal handler may call: write, kill, signal, raise.
void on_interrupt(int signal_number) {
  if (interrupted_line && interrupted_line->shown())
    (void)!::write(interrupted_line->fd(), clearing, sizeof clearing - 1);
  end_workers_at_once();
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

} // namespace

void ReportOutput::write(const std::string &text) {
  if (failed())
    return;
  pending_ += text;
  if (at_once_ || pending_.size() >= block_bytes)
    flush();
}

bool ReportOutput::flush() {
  if (!failed() && !write_all(fd_, pending_.data(), pending_.size()))
    error_ = errno;
  pending_.clear();
  return !failed();
}

bool ReportOutput::reader_gone() const { return error_ == EPIPE; }

std::string ReportOutput::failure_line() const {
  return std::string("kvnx-report: standard output: cannot write in full: ") +
         strerror(error_);
}

ProgressLine::ProgressLine(int fd, bool enabled)
    : fd_(fd), enabled_(enabled), started_ms_(now_ms()) {}

void ProgressLine::start(size_t total) {
  total_ = total;
  started_ms_ = now_ms();
}

void ProgressLine::done(size_t finished) {
  if (!enabled_)
    return;
  const uint64_t now = now_ms();
  if (now - started_ms_ < progress_after_ms ||
      (shown_ && now - drawn_ms_ < progress_every_ms))
    return;
  drawn_ms_ = now;
  shown_ = true;
  write_quietly(fd_, "\rkvnx-report: " + std::to_string(finished) + " of " +
                         std::to_string(total_) + " programs\033[K");
}

void ProgressLine::clear_on_interrupt() {
  interrupted_line = this;
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
}

ProgressLine::~ProgressLine() {
  clear();
  if (interrupted_line == this)
    interrupted_line = nullptr;
}

void ProgressLine::clear() {
  if (!shown_)
    return;
  shown_ = false;
  write_quietly(fd_, clearing);
}
