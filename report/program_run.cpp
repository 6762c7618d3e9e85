#include "report/program_run.h"

#include "platform/emulated_pc/emulated_pc.h"
#include "platform/host/audio/sounds.h"
#include "platform/host/kvnx_run.h"
#include "platform/host/screens.h"
#include "program/ground/run_state.h"
#include "report/kind_refusal.h"
#include "report/program_files.h"
#include "report/run_figures.h"

ProgramReport analyse_program(const std::string &path,
                              const ReportContext &context) {
  ProgramPlace place = find_program_place(path);
  if (!place.problem.empty())
    return refused_program(path, place.problem, ErrorReason::unreadable);
  ProgramFiles files(place.dir, place.name);
  HostCommand command;
  command.args = {ProgramFiles::alias};
  command.env = context.env;
  command.cwd = context.cwd;
  PreparedRun run;
  if (auto refusal = prepare_run(command, files, run))
    return refused_program(path, *refusal, ErrorReason::failed);
  const std::optional<ProgramKind> found = kind_of_file(
      ProgramFiles::directory + "/" + ProgramFiles::alias, files);
  if (!found)
    return refused_program(path, "cannot read the file",
                           ErrorReason::unreadable);
  if (auto refusal = kind_refusal(*found, context.unpack)) {
    ProgramReport refused =
        refused_program(path, *refusal, reason_of_kind(*found));
    name_row(refused, found->kind, found->packer);
    return refused;
  }
  run.settings.unpack = context.unpack;
  NoWaits clock;
  NullScreen screen;
  NullSound sound;
  EmulatedPc pc(without_waits(run.settings), run.tail, ProgramFiles::directory,
                PcBackends{files, clock, screen, sound, nullptr, nullptr});
  ProgramReport report;
  report.path = path;
  const int code = run_to_exit(pc, sound);
  take_outcome(report, code, pc, context.repeats, found->kind);
  name_row(report, reported_kind(found->kind, report.ok), found->packer);
  return report;
}
