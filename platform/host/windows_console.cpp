// The Windows console and the standard streams: the terminal's facts, its
// escape sequences, UTF-8, binary streams and the console given back on
// Ctrl-C, behind the same calls as on POSIX (terminal.h,
// standard_output.h).
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "platform/host/standard_output.h"
#include "platform/host/terminal.h"

namespace {

// What the console had before the run changed it, given back at the end
// of the process and on Ctrl-C.
struct ConsoleBefore {
  HANDLE output = INVALID_HANDLE_VALUE;
  DWORD mode = 0;
  bool mode_changed = false;
  UINT code_page = 0;
};
ConsoleBefore before;

HANDLE handle_of(int fd) { return HANDLE(_get_osfhandle(fd)); }

bool console_mode(HANDLE handle, DWORD &mode) {
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

void give_console_back() {
  if (before.mode_changed)
    SetConsoleMode(before.output, before.mode);
  if (before.code_page)
    SetConsoleOutputCP(before.code_page);
}

// The console shows what the run writes as UTF-8, as a POSIX terminal
// does.
void console_in_utf8() {
  DWORD mode = 0;
  if (before.code_page ||
      (!console_mode(handle_of(1), mode) && !console_mode(handle_of(2), mode)))
    return;
  before.code_page = GetConsoleOutputCP();
  if (before.code_page == CP_UTF8 || !SetConsoleOutputCP(CP_UTF8)) {
    before.code_page = 0;
    return;
  }
  atexit(give_console_back);
}

int leave_fd = -1;
const char *leave_text = nullptr;

// Runs on a thread of its own while the run goes on: the text goes
// straight to the handle, past the C runtime and its locks, and the
// process ends without waiting for them, as a Ctrl-C ends a console
// program.
BOOL WINAPI leave_and_end(DWORD) {
  if (leave_text) {
    DWORD wrote = 0;
    WriteFile(handle_of(leave_fd), leave_text, DWORD(strlen(leave_text)),
              &wrote, nullptr);
  }
  give_console_back();
  TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;
}

} // namespace

bool stream_is_terminal(int fd) {
  DWORD mode = 0;
  return console_mode(handle_of(fd), mode);
}

TerminalFacts probe_terminal(const EnvLookup &env, int fd) {
  TerminalFacts facts;
  std::optional<std::string> term = env("TERM");
  facts.dumb = term && *term == "dumb";
  std::optional<std::string> no_colour = env("NO_COLOR");
  facts.no_colour = no_colour && !no_colour->empty();
  HANDLE output = handle_of(fd);
  DWORD mode = 0;
  if (!console_mode(output, mode))
    return facts;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(output, &info)) {
    facts.size_known = true;
    facts.columns = info.srWindow.Right - info.srWindow.Left + 1;
    facts.rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  }
  const DWORD wanted =
      mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING;
  if (wanted != mode && !before.mode_changed) {
    if (SetConsoleMode(output, wanted)) {
      before.output = output;
      before.mode = mode;
      before.mode_changed = true;
      atexit(give_console_back);
    } else {
      facts.no_escapes = true; // a console older than escape sequences
    }
  }
  return facts;
}

void leave_terminal_on_signals(int fd, const char *leave) {
  leave_fd = fd;
  leave_text = leave;
  SetConsoleCtrlHandler(leave_and_end, TRUE);
}

void hold_closed_standard_streams() {
  for (int fd : {0, 1, 2}) {
    if (handle_of(fd) == INVALID_HANDLE_VALUE) {
      const int held = _open("NUL", _O_RDONLY);
      if (held != -1 && held != fd) {
        _dup2(held, fd);
        _close(held);
      }
    }
    // Bytes as they are: no CR put before each LF, no ^Z taken as the end.
    _setmode(fd, _O_BINARY);
  }
  // A console is written a byte at a time where its stream has no buffer
  // of its own, which would split every escape sequence of the live
  // screen; it gets one, flushed after each picture.
  if (stream_is_terminal(1))
    setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
  console_in_utf8();
}
