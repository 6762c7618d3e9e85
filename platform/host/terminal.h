// What the host terminal can show, and leaving it in its ordinary state
// when a run is interrupted.
#pragma once

#include <string>

#include "platform/host/settings.h"

struct TerminalFacts {
  bool dumb = false;       // TERM=dumb: no cursor movement
  bool size_known = false; // false: not a terminal we can ask
  int columns = 80, rows = 25;
  bool no_colour = false;  // NO_COLOR set and not empty
  bool no_escapes = false; // a console that shows escape sequences as text
};

// Whether `fd` (standard output or error) is a terminal, on Windows a
// console: a pipe, a file or the NUL device is not.
bool stream_is_terminal(int fd);

// Asks the environment and the terminal on `fd` (standard output). On
// Windows it turns the console's handling of escape sequences on where the
// console has it.
TerminalFacts probe_terminal(const EnvLookup &env, int fd);

// Why the live screen cannot be drawn there, or "" when it can.
std::string live_screen_refusal(const TerminalFacts &facts);

// On SIGINT, SIGTERM, SIGHUP and SIGQUIT: write `leave` to `fd`, then end
// as the signal would have ended the process. On Windows the same on
// Ctrl-C, Ctrl-Break and the console closed, with the console's own mode
// given back.
void leave_terminal_on_signals(int fd, const char *leave);
