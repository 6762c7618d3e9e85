/*
 * Collects report text in memory and passes it on in blocks of 64 KiB, or at once, and draws a
 * progress count that can be erased again. The first failed write leaves its errno in the output
 * object, and from then on text is dropped. Nothing is flushed on destruction, so the caller must
 * end with flush(). The interrupt handler reaches the progress line through a file-wide pointer.
 */
#include "report/report_output.h"
#include "platform/host/whole_transfers.h"
#include "report/worker_process.h"

#include <errno.h>
#include <string.h>

#include <chrono>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

constexpr size_t block_bytes = 64 * 1024;
constexpr uint64_t progress_after_ms = 1000;
constexpr uint64_t progress_every_ms = 200;

uint64_t now_ms() {
  using namespace std::chrono;
  return uint64_t(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch())
          .count());
}

// A progress line that cannot be written is simply not shown.
void write_quietly(int fd, const std::string &text) {
  write_all(fd, text.data(), text.size());
}

const ProgressLine *interrupted_line = nullptr;
// Carriage return, then the terminal's sequence to erase to the end of the line; the writes leave
// out the closing NUL.
constexpr char clearing[] = "\r\033[K";

#ifdef _WIN32
// On a thread of its own; the console's own handler then ends the report.
BOOL WINAPI on_interrupt(DWORD) {
  if (interrupted_line && interrupted_line->shown()) {
    DWORD wrote = 0;
    WriteFile(HANDLE(_get_osfhandle(interrupted_line->fd())), clearing,
              sizeof clearing - 1, &wrote, nullptr);
  }
  end_workers_at_once();
  return FALSE;
}
#else
// Only what a signal handler may call: write, kill, signal, raise.
void on_interrupt(int signal_number) {
  if (interrupted_line && interrupted_line->shown())
    (void)!::write(interrupted_line->fd(), clearing, sizeof clearing - 1);
  // The signal is blocked while its handler runs, so the raised one takes its default action once
  // the handler returns.
  end_workers_at_once();
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}
#endif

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
  // Cleared after a failure too, so unwritable text does not pile up.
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
  // With start() at 0 ms, calls at 900, 1000, 1150 and 1200 ms draw only at 1000 and 1200.
  if (now - started_ms_ < progress_after_ms ||
      (shown_ && now - drawn_ms_ < progress_every_ms))
    return;
  drawn_ms_ = now;
  // Set before the write, so that an interrupt in between still clears the line.
  shown_ = true;
  write_quietly(fd_, "\rkvnx-report: " + std::to_string(finished) + " of " +
                         std::to_string(total_) + " programs\033[K");
}

void ProgressLine::clear_on_interrupt() {
  interrupted_line = this;
#ifdef _WIN32
  SetConsoleCtrlHandler(on_interrupt, TRUE);
#else
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
#endif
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
