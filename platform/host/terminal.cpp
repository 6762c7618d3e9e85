/*
 * Finds out what the terminal can do, decides whether a live screen fits it, and restores it when
 * a signal ends the run. The facts from probe_terminal feed live_screen_refusal, whose empty
 * string means go ahead. The signal handler works only from two file-level variables, filled by
 * leave_terminal_on_signals.
 */
#include "platform/host/terminal.h"

#ifndef _WIN32
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#ifndef _WIN32
namespace {

int leave_fd = -1;
const char *leave_text = nullptr;

// Only async-signal-safe calls in here.
void leave_and_die(int signal_number) {
  if (leave_text) {
    ssize_t ignored = ::write(leave_fd, leave_text, strlen(leave_text));
    (void)ignored;
  }
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

} // namespace

TerminalFacts probe_terminal(const EnvLookup &env, int fd) {
  TerminalFacts facts;
  std::optional<std::string> term = env("TERM");
  facts.dumb = term && *term == "dumb";
  std::optional<std::string> no_colour = env("NO_COLOR");
  facts.no_colour = no_colour && !no_colour->empty();
  struct winsize size {};
  // A terminal that reports 0 x 0 counts as size not known, so it is not refused as too small.
  if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 &&
      size.ws_row > 0) {
    facts.size_known = true;
    facts.columns = size.ws_col;
    facts.rows = size.ws_row;
  }
  return facts;
}

bool stream_is_terminal(int fd) { return ::isatty(fd) == 1; }
#endif

std::string live_screen_refusal(const TerminalFacts &facts) {
  if (facts.no_escapes)
    return "kvnx: this console shows no escape sequences: the final screen "
           "follows as text";
  if (facts.dumb)
    return "kvnx: TERM=dumb: the final screen follows as text";
  if (facts.size_known && (facts.columns < 80 || facts.rows < 25))
    return "kvnx: the terminal is " + std::to_string(facts.columns) + " x " +
           std::to_string(facts.rows) +
           ", smaller than 80 x 25: the final screen follows as text";
  return "";
}

#ifndef _WIN32
void leave_terminal_on_signals(int fd, const char *leave) {
  // Both are stored before the first handler is installed, as a signal may arrive at once. Only
  // the pointer is kept, so the text must outlive the run.
  leave_fd = fd;
  leave_text = leave;
  struct sigaction action {};
  action.sa_handler = leave_and_die;
  sigemptyset(&action.sa_mask);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
    ::sigaction(signal_number, &action, nullptr);
}
#endif
