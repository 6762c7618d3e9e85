#include "report/program_run.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "program/executable/exe_header.h"
#include "platform/emulated_pc/cp437.h"
#include "platform/emulated_pc/dos_paths.h"
#include "platform/emulated_pc/emulated_pc.h"
#include "platform/emulated_pc/unpacked_file.h"
#include "platform/host/audio/sounds.h"
#include "platform/host/kvnx_run.h"
#include "platform/host/posix_files.h"
#include "report/kind_refusal.h"
#include "report/repeats.h"
#include "platform/host/screens.h"
#include "program/screen/exits.h"
#include "program/ground/run_state.h"

namespace {

class NoWaits final : public HostClock {
public:
  void wait_until(uint64_t) override {}
};

// The message of the error record that ended the run, as the panel's
// message line shows it; a run that ended before it drew anything (a DOS
// too old for it) has kvnx's line after the run instead.
std::string panel_message(const EmulatedPc &pc) {
  if (state.error_record == msg_none) {
    const std::string notice = after_run_notice(pc.settings());
    return notice.empty() ? "the program ended without a message" : notice;
  }
  std::string text;
  for (const char *c = text_of(error_record(state.error_record)); *c; ++c)
    append_cp437(text, static_cast<uint8_t>(*c));
  const size_t first = text.find_first_not_of(' ');
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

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

// The machine as the settings make it, but without the tones' waits; what
// the host would show, sound or write is not built at all.
PcSettings without_waits(PcSettings settings) {
  settings.pass_ns = 0;
  return settings;
}

void take_figures(ProgramReport &report, bool with_repeats) {
  report.ok = true;
  report.load_size = load_size(state.header);
  report.entries = state.entries_seen;
  report.figures = report_figures();
  report.overlaid = state.overlaid != 0;
  report.startup = !report.overlaid             ? StartupPlace::entry_point
                   : state.code_in_overlay != 0 ? StartupPlace::overlay_area
                                                : StartupPlace::behind_manager;
  report.revision = state.startup_revision;
  if (with_repeats)
    report.repeats = find_repeats();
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

// What the file is, from its own bytes; none where it cannot be read.
std::optional<ProgramKind> kind_of_file(const std::string &path,
                                        HostFiles &files) {
  std::unique_ptr<HostFile> file = files.open_read(path);
  std::vector<uint8_t> bytes;
  if (!file || !read_up_to(*file, kind_bytes_limit, bytes))
    return std::nullopt;
  return program_kind(bytes);
}

// The row's words for what the file is.
void name_row(ProgramReport &report, FileKind kind, Packer packer) {
  report.kind = kind_word(kind);
  const char *word = packer_word(packer);
  report.packer = word ? word : "";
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
  // A run that ends with 0 has shown the report box, so its figures are
  // all in the run state.
  const int code = run_to_exit(pc, sound);
  if (auto other = other_file_opened(path, run, files))
    report.message = *other;
  else if (code == 0 && state.entries_seen != 0)
    take_figures(report, context.repeats);
  else
    report.message = panel_message(pc);
  name_row(report, reported_kind(found->kind, report.ok), found->packer);
  return report;
}
