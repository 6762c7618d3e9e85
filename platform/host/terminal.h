// What the host terminal can show, and leaving it in its ordinary state
// when a run is interrupted.
#pragma once

#include <string>

#include "platform/host/settings.h"

struct TerminalFacts {
  bool dumb = false;       // TERM=dumb: no cursor movement
  bool size_known = false; // false: not a terminal we can ask
  int columns = 80, rows = 25;
  bool no_colour = false; // NO_COLOR set and not empty
};

// Asks the environment and the terminal on `fd` (standard output).
TerminalFacts probe_terminal(const EnvLookup &env, int fd);

// Why the live screen cannot be drawn there, or "" when it can.
std::string live_screen_refusal(const TerminalFacts &facts);

// On SIGINT, SIGTERM, SIGHUP and SIGQUIT: write `leave` to `fd`, then end
// as the signal would have ended the process.
void leave_terminal_on_signals(int fd, const char *leave);
