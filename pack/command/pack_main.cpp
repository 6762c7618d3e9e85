// kvnx-pack: a Clipper Summer '87 program written without the repeated
// entries of its symbol table, once the packed program is proved equal to
// the original in memory. See pack_options.cpp for the command line.
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include "pack/command/file_writes.h"
#include "pack/command/pack_host.h"
#include "pack/command/pack_journal.h"
#include "pack/command/pack_options.h"
#include "pack/command/pack_output.h"
#include "pack/unpacker.h"
#include "platform/host/byte_sinks.h"
#include "platform/host/command_words.h"
#include "platform/host/host_files.h"
#include "platform/host/standard_output.h"
#include "platform/host/version.h"

namespace {

constexpr int packed_exit_code = 0;
constexpr int refused_exit_code = 1;
constexpr int usage_exit_code = 2;
constexpr int not_written_exit_code = 3;
constexpr int unsaid_exit_code = 4;
constexpr int unfinished_exit_code = 5;

// The signals that would end the command in the middle of its writes:
// held back until the files stand whole one way or the other and the line
// that says which is written; then the signal ends the command.
#ifdef _WIN32
// On Windows, Ctrl-C and Ctrl-Break are passed over until the command ends.
class HeldSignals {
public:
  HeldSignals() { SetConsoleCtrlHandler(nullptr, TRUE); }
  ~HeldSignals() { SetConsoleCtrlHandler(nullptr, FALSE); }
};
#else
class HeldSignals {
public:
  HeldSignals() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
      sigaddset(&held, signal);
    sigprocmask(SIG_BLOCK, &held, &before_);
  }
  ~HeldSignals() { sigprocmask(SIG_SETMASK, &before_, nullptr); }

private:
  sigset_t before_;
};
#endif

std::string absolute(const std::string &path) {
  return absolute_host_path(path, host_current_dir());
}

// The host path the program's packed bytes take in place, as the packer
// resolves it; where the name stands empty (a run stopped between two
// moves), its folder resolved and the name as given.
std::string program_target(const std::string &program) {
  SystemFiles files;
  const std::string path = absolute(program);
  if (auto real = files.real_path(path))
    return *real;
  if (auto folder = files.real_path(folder_of_path(path)))
    return (*folder == "/" ? "" : *folder) + "/" + name_of_path(path);
  return path;
}

// The packed files that change, the program first: in place, each
// original kept under its new extension; with -o, OUT and the overlay
// files beside it under the names the manager opens.
std::vector<PlannedWrite> plan_of(const PackResult &result,
                                  const PackOptions &options) {
  std::vector<PlannedWrite> plan;
  for (size_t i = 0; i < result.files.size(); ++i) {
    const PackedFile &file = result.files[i];
    if (!file.changed)
      continue;
    PlannedWrite write;
    write.original = file.path;
    write.bytes = &file.bytes;
    write.read_bytes = file.read.get();
    if (!options.output.empty()) {
      const std::string out = absolute(options.output);
      write.target = i == 0 ? out : folder_of_path(out) + "/" + file.name;
    } else {
      write.target = file.path;
      write.keep_as = with_extension(file.path, i == 0 ? ".EXK" : ".OVK");
    }
    plan.push_back(std::move(write));
  }
  return plan;
}

// The names the line gives: an output as the command line named it.
std::string shown_target(const PlannedWrite &write, const PackOptions &options,
                         bool first) {
  if (options.output.empty())
    return path_shown(write.target);
  if (first)
    return options.output;
  const std::string output = host_form(options.output);
  const std::string folder = folder_of_path(output);
  return path_shown(
      (output.find('/') == std::string::npos ? "" : folder + "/") +
      name_of_path(write.target));
}

int write_files(const PackOptions &options, PackReport &report) {
  const std::vector<PlannedWrite> plan = plan_of(*report.result, options);
  const WriteResult written = write_packed(plan, options.keep_time);
  report.notes = written.notes;
  report.message = written.message;
  switch (written.outcome) {
  case WriteOutcome::refused:
    report.status = PackStatus::refused;
    report.reason = written.reason;
    return refused_exit_code;
  case WriteOutcome::failed:
    report.status = PackStatus::not_written;
    return not_written_exit_code;
  case WriteOutcome::unfinished:
    report.status = PackStatus::unfinished;
    return unfinished_exit_code;
  case WriteOutcome::written:
    break;
  }
  report.status = PackStatus::packed;
  for (size_t i = 0; i < plan.size(); ++i) {
    report.written.push_back(shown_target(plan[i], options, i == 0));
    if (!plan[i].keep_as.empty())
      report.kept.push_back(path_shown(plan[i].keep_as));
  }
  return packed_exit_code;
}

int refuse_with(PackReport &report, const char *reason,
                const std::string &message) {
  report.status = PackStatus::refused;
  report.reason = reason;
  report.message = message;
  return refused_exit_code;
}

// An overlaid program reads its resident overlay from the file its record
// names: under another name, the packed program would read the original's.
bool output_named_as_recorded(const PackResult &result,
                              const PackOptions &options) {
  return options.output.empty() || !result.overlaid ||
         same_dos_name(name_of_path(options.output), result.resident_name);
}

int pack(const PackOptions &options, PackReport &report,
         const PackResult &result) {
  report.result = &result;
  if (!result.ok)
    return refuse_with(report, reason_word(result.reason), result.message);
  if (result.nothing_to_pack()) {
    report.status = PackStatus::nothing_to_pack;
    return packed_exit_code;
  }
  if (!output_named_as_recorded(result, options))
    return refuse_with(report, "output_name",
                       "the program reads its resident overlay from the file "
                       "its overlay records name, " +
                           result.resident_name +
                           ", so the packed program must be named so too");
  if (options.check) {
    report.status = PackStatus::checked;
    return packed_exit_code;
  }
  return write_files(options, report);
}

// The sets this run writes, each named by its first packed file.
std::vector<std::string> anchors_of(const PackOptions &options) {
  std::vector<std::string> anchors = {program_target(options.program)};
  if (!options.output.empty())
    anchors.push_back(absolute(options.output));
  return anchors;
}

// What an interrupted run left for these files, settled before they are
// read: -1 to go on with the pack, else the exit code.
int settle(const PackOptions &options, PackReport &report) {
  const std::vector<std::string> anchors = anchors_of(options);
  for (size_t i = 0; i < anchors.size(); ++i) {
    if (options.check) {
      FileStatus status;
      const std::string journal = journal_path(anchors[i]);
      if (host_write_fs().status(journal, status) != ENOENT)
        return refuse_with(report, "interrupted",
                           "an interrupted pack left " + path_shown(journal) +
                               "; kvnx-pack without --check finishes or "
                               "undoes it");
      continue;
    }
    const Settlement settled = settle_interrupted(host_write_fs(), anchors[i]);
    switch (settled.how) {
    case Settled::nothing:
      break;
    case Settled::busy:
      return refuse_with(report, "busy", settled.message);
    case Settled::stuck:
      report.status = PackStatus::unfinished;
      report.message = settled.message;
      return unfinished_exit_code;
    case Settled::undone:
      report.notes.push_back(settled.message);
      break;
    case Settled::finished:
      // The set this command writes: its pack is done.
      if (i + 1 == anchors.size()) {
        report.status = PackStatus::finished;
        report.message = settled.message;
        for (const JournalFile &file : settled.read.files) {
          report.written.push_back(path_shown(file.target));
          if (!file.keep_as.empty())
            report.kept.push_back(path_shown(file.keep_as));
        }
        return packed_exit_code;
      }
      report.notes.push_back(settled.message);
      break;
    }
  }
  return -1;
}

// The standard output that could not take the line: the exit code says
// what was done all the same.
int unsaid(const FileSink &out, const PackReport &report, int code) {
  const int error = out.error();
  // A reader that closed the pipe early is passed over quietly, as Unix
  // tools do; the exit code still says what was done.
  if (error != EPIPE)
    fprintf(stderr, "kvnx-pack: standard output: cannot write in full%s%s",
            error ? ": " : "", error ? strerror(error) : "");
  if (report.status == PackStatus::packed ||
      report.status == PackStatus::finished) {
    if (error != EPIPE)
      fprintf(stderr, "; %s was packed\n", report.program.c_str());
    return unsaid_exit_code;
  }
  if (error != EPIPE)
    fputs("\n", stderr);
  return code == packed_exit_code ? not_written_exit_code : code;
}

// A program or output named as Windows names a device (CON, NUL.EXE) is
// refused before anything is read or written: a pack written to NUL would
// be lost and still said to be written. -1 where there is none.
int device_refusal(const PackOptions &options, PackReport &report) {
  if (auto refusal = refused_host_name(options.program))
    return refuse_with(report, "unreadable", *refusal);
  if (!options.output.empty())
    if (auto refusal = refused_host_name(options.output))
      return refuse_with(report, "output_name", *refusal);
  return -1;
}

int run_pack(const PackOptions &options, FileSink &out) {
  PackReport report;
  report.program = options.program;
  PackResult result;
  int code = device_refusal(options, report);
  if (code < 0)
    code = settle(options, report);
  if (code < 0) {
    result = pack_file(options.program,
                       options.unpack ? lzexe_unpacker() : Unpacker{});
    std::vector<std::string> notes = std::move(report.notes);
    code = pack(options, report, result);
    notes.insert(notes.end(), report.notes.begin(), report.notes.end());
    report.notes = std::move(notes);
  }
  const std::string text = options.json ? pack_json(report) : pack_line(report);
  out.write(text.data(), text.size());
  const std::string complaint = pack_complaint(report);
  fputs(complaint.c_str(), stderr);
  if (!out.finish())
    return unsaid(out, report, code);
  return code;
}

} // namespace

int main(int argc, char **argv) {
  hold_closed_standard_streams();
#ifndef _WIN32
  ::signal(SIGPIPE, SIG_IGN);
#endif
  PackOptions options;
  const std::vector<std::string> args = command_arguments(argc, argv);
  if (auto refusal = read_pack_options(args, options)) {
    fprintf(stderr, "%s\n", refusal->c_str());
    return usage_exit_code;
  }
  FileSink out(stdout, false);
  if (options.help || options.version) {
    const std::string text = options.help ? std::string(pack_help_text)
                                          : "kvnx-pack (Korvanex) " KVNX_VERSION
                                            "\n";
    out.write(text.data(), text.size());
    return finish_standard_output(out) ? packed_exit_code
                                       : incomplete_output_exit_code;
  }
  HeldSignals held;
  const int code = run_pack(options, out);
  fflush(stderr);
  return code;
}
