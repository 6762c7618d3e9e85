#include "platform/emulated_pc/unwatched_run.h"

#include "platform/emulated_pc/run_to_exit.h"

namespace {

PcSettings without_waits(PcSettings settings) {
  settings.pass_ns = 0;
  return settings;
}

} // namespace

UnwatchedRun::UnwatchedRun(const PcSettings &settings,
                           const std::string &start_dir, HostFiles &files)
    : settings_(without_waits(settings)), start_dir_(start_dir), files_(files) {
}

UnwatchedRun::~UnwatchedRun() = default;

int UnwatchedRun::run(const std::string &tail) {
  if (pc_)
    pc_->restart(tail);
  else
    pc_ = std::make_unique<EmulatedPc>(
        settings_, tail, start_dir_,
        PcBackends{files_, clock_, screen_, sound_, nullptr, nullptr});
  const int code = run_to_exit(*pc_, sound_);
  // The host's files the program read are let go at once, not held until
  // the next run.
  pc_->close_files();
  return code;
}
