#include "report/program_run.h"

#include "pack/refusal.h"
#include "program/ground/run_state.h"
#include "report/kind_refusal.h"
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
  run_.settings = without_waits(run_.settings);
  run_.settings.unpack = context.unpack;
}

ProgramAnalyser::~ProgramAnalyser() = default;

EmulatedPc &ProgramAnalyser::fresh_pc() {
  if (pc_) {
    pc_->restart(run_.tail);
  } else {
    pc_ = std::make_unique<EmulatedPc>(
        run_.settings, run_.tail, ProgramFiles::directory,
        PcBackends{files_, clock_, screen_, sound_, nullptr, nullptr});
  }
  return *pc_;
}

ProgramReport ProgramAnalyser::run(const std::string &path,
                                   const ProgramKind &found,
                                   uint64_t file_bytes) {
  EmulatedPc &pc = fresh_pc();
  ProgramReport report;
  report.path = path;
  const int code = run_to_exit(pc, sound_);
  take_outcome(report, code, pc, context_.repeats, found, file_bytes);
  name_row(report, reported_kind(found.kind, report.ok), found.packer);
  return report;
}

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
  // What the file is, first, from its own bytes.
  uint64_t file_bytes = 0;
  const std::optional<ProgramKind> found = kind_of_file(
      ProgramFiles::directory + "/" + ProgramFiles::alias, files_, &file_bytes);
  ProgramReport report;
  if (!found) {
    report =
        refused_program(path, "cannot read the file", ErrorReason::unreadable);
  } else if (auto refusal = kind_refusal(*found, context_.unpack)) {
    report = refused_program(path, *refusal, reason_of_kind(*found));
    name_row(report, found->kind, found->packer);
  } else {
    report = run(path, *found, file_bytes);
  }
  // kvnx-pack's own check, on the same files and machine; only asked for,
  // since it runs the program once more.
  if (context_.packable)
    report.packable =
        packability(files_, ProgramFiles::directory + "/" + ProgramFiles::alias,
                    run_.settings);
  files_.show(ProgramPlace{});
  return report;
}

ProgramReport analyse_program(const std::string &path,
                              const ReportContext &context) {
  return ProgramAnalyser(context).analyse(path);
}
