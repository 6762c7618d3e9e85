#include "report/program_run.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/emulated_pc/dos_paths.h"
#include "platform/emulated_pc/emulated_pc.h"
#include "platform/host/audio/sounds.h"
#include "platform/host/kvnx_run.h"
#include "platform/host/posix_files.h"
#include "report/kind_refusal.h"
#include "report/run_figures.h"
#include "platform/host/screens.h"
#include "program/ground/run_state.h"

namespace {

// A file the report itself cannot open is said so plainly, before the
// program is asked to.
bool readable(const std::string &path, std::string &problem) {
  const int fd =
      ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    problem = std::string("cannot open: ") + strerror(errno);
    return false;
  }
  ::close(fd);
  return true;
}

// DOS does not tell names apart by letter case, and the program asks for
// its input upper-cased: where the directory holds another file whose name
// differs from this one's only so, DOS opens that one, and what the run
// found is not this file's.
std::optional<std::string> other_file_opened(const std::string &path,
                                             const PreparedRun &run,
                                             HostFiles &files) {
  if (state.in_handle == 0)
    return std::nullopt;
  const std::string opened = resolve_dos_path(
      state.in_spec.path, DriveMap{run.settings.drives, run.start_dir}, files);
  struct stat mine {
  }, theirs{};
  if (opened.empty() || ::stat(path.c_str(), &mine) != 0 ||
      ::stat(opened.c_str(), &theirs) != 0 ||
      (mine.st_dev == theirs.st_dev && mine.st_ino == theirs.st_ino))
    return std::nullopt;
  return std::string("DOS opens \"") + state.in_spec.path +
         "\" for it, another file whose name differs only in letter case";
}

} // namespace

ProgramReport analyse_program(const std::string &path,
                              const ReportContext &context) {
  std::string problem;
  if (!readable(path, problem))
    return refused_program(path, problem);
  // The path goes to the program as kvnx hands it over: resolved by the
  // host, links and "..", and the program started in its directory.
  HostCommand command;
  command.args = {path};
  command.env = context.env;
  command.cwd = context.cwd;
  PosixFiles files;
  PreparedRun run;
  if (auto refusal = prepare_run(command, files, run))
    return refused_program(path, *refusal);
  const std::optional<ProgramKind> found = kind_of_file(path, files);
  if (!found)
    return refused_program(path, "cannot read the file");
  if (auto refusal = kind_refusal(*found, context.unpack)) {
    ProgramReport refused = refused_program(path, *refusal);
    name_row(refused, found->kind, found->packer);
    return refused;
  }
  run.settings.unpack = context.unpack;
  NoWaits clock;
  NullScreen screen;
  NullSound sound;
  EmulatedPc pc(without_waits(run.settings), run.tail, run.start_dir,
                PcBackends{files, clock, screen, sound, nullptr, nullptr});
  ProgramReport report;
  report.path = path;
  const int code = run_to_exit(pc, sound);
  if (auto other = other_file_opened(path, run, files))
    report.message = *other;
  else
    take_outcome(report, code, pc, context.repeats);
  name_row(report, reported_kind(found->kind, report.ok), found->packer);
  return report;
}
