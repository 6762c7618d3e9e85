#include "report/program_run.h"

#include "pack/ground/refusal.h"
#include "report/packable.h"

ProgramAnalyser::ProgramAnalyser(const ReportContext &context)
    : context_(context) {
  // The settings and the command tail are the same for every program:
  // they are read once.
  HostCommand command;
  command.args = {ProgramFiles::alias};
  command.env = context.env;
  command.cwd = context.cwd;
  if (auto refusal = prepare_run(command, files_, run_))
    refusal_ = *refusal;
  run_.settings.unpack = context.unpack;
  unwatched_ = std::make_unique<UnwatchedRun>(run_.settings,
                                              ProgramFiles::directory, files_);
}

ProgramAnalyser::~ProgramAnalyser() = default;

ProgramReport ProgramAnalyser::analyse(const std::string &path) {
  if (!refusal_.empty())
    return refused_program(path, refusal_, ErrorReason::failed);
  ProgramPlace place = find_program_place(path);
  if (!place.problem.empty()) {
    ProgramReport unreadable =
        refused_program(path, place.problem, ErrorReason::unreadable);
    if (context_.packable)
      unreadable.packable = reason_word(Refusal::unreadable);
    return unreadable;
  }
  files_.show(std::move(place));
  const std::string program =
      ProgramFiles::directory + "/" + ProgramFiles::alias;
  // The file's bytes come from the host once: DOS reads them from what
  // was read for the file's kind.
  const FileBytes *start = files_.program_start();
  ProgramReport report = program_row(
      path,
      start ? std::optional<std::span<const uint8_t>>(start->bytes())
            : std::nullopt,
      run_.tail, context_.repeats, *unwatched_);
  // kvnx-pack's own check, on the same files and machine; only asked for,
  // since it runs the program once more.
  if (context_.packable)
    report.packable = packability(files_, program, unwatched_->settings());
  files_.show(ProgramPlace{});
  return report;
}

ProgramReport analyse_program(const std::string &path,
                              const ReportContext &context) {
  return ProgramAnalyser(context).analyse(path);
}
