// The one way to run a program that nobody watches, for a report's rows,
// kvnx-pack's panel run and the web page's: the program on an emulated PC
// of its own over the quiet back-ends (quiet_backends.h), the tones' waits
// passing at once, to its DOS exit. The PC stays with what the run left in
// the run's state and in its memory (its files closed) until the next
// run, which restarts it rather than building another.
#pragma once

#include <memory>
#include <string>

#include "platform/emulated_pc/emulated_pc.h"
#include "platform/emulated_pc/quiet_backends.h"

class UnwatchedRun {
public:
  // The machine as `settings` make it, without the waits; `start_dir` is
  // C:'s current directory, on `files`.
  UnwatchedRun(const PcSettings &settings, const std::string &start_dir,
               HostFiles &files);
  ~UnwatchedRun();
  UnwatchedRun(const UnwatchedRun &) = delete;
  UnwatchedRun &operator=(const UnwatchedRun &) = delete;

  // Runs the program of the command tail `tail` (without its 0Dh) to its
  // DOS exit; returns the return code.
  int run(const std::string &tail);

  const PcSettings &settings() const { return settings_; }
  // The PC of the last run; only after run().
  const EmulatedPc &pc() const { return *pc_; }

private:
  PcSettings settings_;
  std::string start_dir_;
  HostFiles &files_;
  NoWaits clock_;
  NoScreen screen_;
  NoSound sound_;
  std::unique_ptr<EmulatedPc> pc_;
};
