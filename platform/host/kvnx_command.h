// The kvnx command from its arguments to its exit status: the settings
// taken or refused, the files the user named made, the program run on the
// emulated PC to its DOS exit, and the notices after it. kvnx_main.cpp runs
// it over the host itself; a fuzz target runs it over files in memory.
#pragma once

#include <stdio.h>

#include <functional>

#include "platform/host/byte_sinks.h"
#include "platform/host/kvnx_run.h"

// The host that a kvnx command runs over.
struct KvnxHost {
  HostFiles &files;
  HostClock &clock;
  OutputFiles &outputs; // the trace, the frames and the sound file
  FILE *standard_output;
  FILE *standard_error;
  // What the terminal on standard output can show; asked only by a run
  // that starts.
  std::function<TerminalFacts()> terminal;
  // Called before a live screen is first drawn: the terminal must then be
  // given back if the run is interrupted.
  std::function<void()> live_screen_starts = [] {};
};

// Runs the command, with its notices on the host's standard error, and
// returns its exit status: the program's return code, or
// refused_run_exit_code, or incomplete_output_exit_code.
int run_kvnx_command(const HostCommand &command, KvnxHost &host);
