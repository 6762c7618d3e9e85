// One program analysed by the program code itself: a whole run on an
// emulated PC of its own, with no screen, no sound and no waits, after
// which the run state and the PC's memory hold the panel's figures.
#pragma once

#include <string>

#include "platform/host/settings.h"
#include "report/program_report.h"

struct ReportContext {
  EnvLookup env;   // the KVNX_ settings, read as kvnx reads them
  std::string cwd; // the host's current directory
  bool repeats = false;
  bool unpack = true; // LZEXE 0.91 programs analysed unpacked
};

// `path` names a regular file, as given or found. The program's overlay
// files are looked for beside it, as kvnx looks for them. A file that is
// not a Summer '87 program, or is packed by anything but LZEXE 0.91, is
// reported as such without being run, and never gets figures.
ProgramReport analyse_program(const std::string &path,
                              const ReportContext &context);
