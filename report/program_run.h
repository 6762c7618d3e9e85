// Programs analysed by the program code itself: a whole run on an
// emulated PC, with no screen, no sound and no waits, after which the run
// state and the PC's memory hold the panel's figures.
#pragma once

#include <memory>
#include <string>

#include "platform/emulated_pc/unwatched_run.h"
#include "platform/host/kvnx_run.h"
#include "platform/host/settings.h"
#include "report/program_files.h"
#include "report/program_report.h"
#include "report/run_figures.h"

struct ReportContext {
  EnvLookup env;   // the KVNX_ settings, read as kvnx reads them
  std::string cwd; // the host's current directory
  bool repeats = false;
  bool unpack = true;    // LZEXE 0.91 programs analysed unpacked
  bool packable = false; // each program also tried by kvnx-pack's check
};

// Analyses one program after another on one emulated PC, restarted for
// each: building one takes longer than a small program's whole run.
class ProgramAnalyser {
public:
  explicit ProgramAnalyser(const ReportContext &context);
  ~ProgramAnalyser();
  ProgramAnalyser(const ProgramAnalyser &) = delete;
  ProgramAnalyser &operator=(const ProgramAnalyser &) = delete;

  // `path` names a regular file, as given or found. The program's overlay
  // files are looked for beside it, as kvnx looks for them. A file that is
  // not a Summer '87 program, or is packed by anything but LZEXE 0.91, is
  // reported as such without being run, and never gets figures.
  ProgramReport analyse(const std::string &path);

private:
  ReportContext context_;
  PreparedRun run_;
  std::string refusal_; // a setting that is not valid
  ProgramFiles files_;
  std::unique_ptr<UnwatchedRun> unwatched_;
};

// One program on a PC of its own.
ProgramReport analyse_program(const std::string &path,
                              const ReportContext &context);
