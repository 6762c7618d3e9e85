// kvnx-report: the analysis of many programs at once by the program code
// that draws the panel, as a table, JSON or CSV on standard output. It only
// reads: no file is created, changed or re-dated.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "platform/host/command_words.h"
#include "platform/host/host_files.h"
#include "platform/host/kvnx_run.h"
#include "platform/host/standard_output.h"
#include "platform/host/terminal.h"
#include "platform/host/version.h"
#include "report/ordered_workers.h"
#include "report/program_run.h"
#include "report/program_walk.h"
#include "report/report_options.h"
#include "report/report_output.h"
#include "report/report_writer.h"
#include "report/text_forms.h"

namespace {

constexpr int all_ok_exit_code = 0;
constexpr int some_error_exit_code = 1;
constexpr int usage_exit_code = 2;

constexpr int standard_output_fd = 1;
constexpr int standard_error_fd = 2;

const EnvLookup from_environment = environment_value;

void complain(const std::string &line) {
  fprintf(stderr, "%s\n", line.c_str());
}

#ifdef _WIN32
bool fd_is_open(int fd) { return _get_osfhandle(fd) != -1; }
#else
bool fd_is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }
#endif

// The KVNX_ settings and drives that every run reads: a value that is not
// valid is a usage error, said once, as kvnx says it.
std::optional<std::string> check_settings(const EnvLookup &env) {
  HostCommand command;
  command.env = env;
  command.cwd = host_current_dir();
  SystemFiles files;
  PreparedRun run;
  if (auto refusal = prepare_run(command, files, run))
    return "kvnx-report: " + *refusal;
  return std::nullopt;
}

// The line on standard error after the errors, in every form.
std::string error_summary(const Totals &t) {
  std::string line = "kvnx-report: ";
  if (t.errors != 0)
    line += std::to_string(t.errors) + " of " + std::to_string(t.programs) +
            (t.programs == 1 ? " program" : " programs") +
            " ended in an error: " + reason_summary(t);
  if (t.directory_errors != 0)
    line += std::string(t.errors != 0 ? "; " : "") +
            std::to_string(t.directory_errors) +
            (t.directory_errors == 1 ? " directory" : " directories") +
            " could not be searched";
  return line;
}

ProgramPart part_of(const ProgramReport &report, const ReportOptions &options) {
  ProgramPart part;
  part.totals.add(report);
  if (options.view == View::symbols)
    part.repeats = pack_repeats(report.repeats);
  else
    part.text = form_program(options.form, report, options.repeats);
  if (report.ok)
    part.sort_figure = sort_figure(report, options.sort);
  else
    part.complaint = "kvnx-report: " + shown_path(report.path) + ": " +
                     report.message + " (" + reason_word(report.reason) + ")";
  return part;
}

// One program's part: its figures, or why it has none.
ProgramPart program_part(const FoundProgram &found, ProgramAnalyser &analyser,
                         const ReportOptions &options) {
  if (!found.problem.empty())
    return part_of(refused_program(found.path, found.problem, found.reason),
                   options);
  try {
    return part_of(analyser.analyse(found.path), options);
  } catch (const std::exception &error) {
    return part_of(
        refused_program(found.path,
                        std::string("cannot analyse: ") + error.what(),
                        ErrorReason::failed),
        options);
  }
}

// The parts of the programs found, each made by the analyser of the
// process that makes it, made as it makes its first part.
struct PartMakers {
  const std::vector<FoundProgram> &found;
  const ReportOptions &options;
  ReportContext context;
  std::unique_ptr<ProgramAnalyser> analyser;

  PartMakers(const std::vector<FoundProgram> &programs,
             const ReportOptions &given)
      : found(programs),
        options(given), context{from_environment, host_current_dir(),
                                given.repeats || given.view == View::symbols,
                                given.unpack, given.packable} {}

  PartMaker make() {
    return [this](size_t i) {
      if (!analyser)
        analyser = std::make_unique<ProgramAnalyser>(context);
      return program_part(found[i], *analyser, options);
    };
  }
  // A worker that ended without sending its part (it crashed).
  PartMaker lost() {
    return [this](size_t i) {
      return part_of(refused_program(found[i].path,
                                     "its analysis ended two workers in turn",
                                     ErrorReason::crashed),
                     options);
    };
  }
};

#ifdef _WIN32
// The programs found, as a worker is sent them.
void put_text(std::string &out, const std::string &text) {
  const uint64_t size = text.size();
  out.append(reinterpret_cast<const char *>(&size), sizeof size);
  out += text;
}

bool take_text(const std::string &in, size_t &at, std::string &text) {
  uint64_t size = 0;
  if (in.size() - at < sizeof size)
    return false;
  memcpy(&size, in.data() + at, sizeof size);
  at += sizeof size;
  if (in.size() - at < size)
    return false;
  text = in.substr(at, size_t(size));
  at += size_t(size);
  return true;
}

std::string list_of(const std::vector<FoundProgram> &found) {
  std::string list;
  for (const FoundProgram &program : found) {
    put_text(list, program.path);
    put_text(list, program.problem);
    put_text(list, std::to_string(int(program.reason)));
  }
  return list;
}

std::vector<FoundProgram> found_of(const std::string &list) {
  std::vector<FoundProgram> found;
  size_t at = 0;
  FoundProgram program;
  std::string reason;
  while (take_text(list, at, program.path) &&
         take_text(list, at, program.problem) && take_text(list, at, reason)) {
    program.reason = ErrorReason(atoi(reason.c_str()));
    found.push_back(program);
  }
  return found;
}

// kvnx-report.exe --worker FIRST STEP OPTIONS...: a worker of a report.
int worker(const std::vector<std::string> &args) {
  ReportOptions options;
  const std::vector<std::string> rest(args.begin() + 3, args.end());
  if (read_options(rest, options))
    return usage_exit_code;
  std::string list;
  char block[65536];
  int got = 0;
  while ((got = _read(0, block, sizeof block)) > 0)
    list.append(block, size_t(got));
  const std::vector<FoundProgram> found = found_of(list);
  PartMakers makers(found, options);
  return work_as_worker(size_t(atoll(args[1].c_str())),
                        size_t(atoll(args[2].c_str())), found.size(),
                        makers.make());
}
#endif

int report(const std::vector<std::string> &args, const ReportOptions &options,
           ReportOutput &out) {
  (void)args;
  const bool out_is_terminal = stream_is_terminal(standard_output_fd);
  std::vector<FoundProgram> found;
  ProgressLine progress(standard_error_fd,
                        stream_is_terminal(standard_error_fd) &&
                            !out_is_terminal);
  progress.clear_on_interrupt();
  const ReportWriter::Complain say = [&](const std::string &line) {
    progress.clear();
    complain(line);
  };
  ReportWriter writer(options, out, say);
  find_programs(options.paths, found,
                [&](const std::string &path, const std::string &problem) {
                  say("kvnx-report: " + shown_path(path) + ": " + problem);
                  ++writer.totals().directory_errors;
                });
  // Each process that makes parts, each worker, has its own analyser and
  // its emulated PC.
  PartMakers makers(found, options);
  const PartMaker make = makers.make();
  const PartMaker lost = makers.lost();
#ifdef _WIN32
  // A worker reads the options again, and is sent the programs found
  // rather than the paths or the list of --files-from.
  start_workers_as(args, list_of(found));
#endif
  progress.start(found.size());
  writer.begin();
  size_t done = 0;
  const PartTaker take = [&](const ProgramPart &part) {
    const bool going = writer.take(part, found[done].path);
    progress.done(++done);
    return going;
  };
  // More workers than cores would only share them.
  const unsigned cores = available_cores();
  const unsigned jobs =
      options.jobs != 0 ? std::min(options.jobs, cores) : cores;
  const unsigned workers = unsigned(std::min<size_t>(jobs, found.size()));
  make_parts_in_order(found.size(), workers, make, lost, take);
  progress.clear();
  writer.finish();
  const Totals &totals = writer.totals();
  if (totals.errors != 0 || totals.directory_errors != 0)
    complain(error_summary(totals));
  return totals.errors != 0 || totals.directory_errors != 0
             ? some_error_exit_code
             : all_ok_exit_code;
}

} // namespace

int main(int argc, char **argv) {
  // Nothing is worth working out for a standard output that is closed.
  const bool output_closed = !fd_is_open(standard_output_fd);
  hold_closed_standard_streams();
#ifndef _WIN32
  // A reader that closes the pipe early makes a write fail with EPIPE,
  // which ends the report quietly, rather than a signal.
  ::signal(SIGPIPE, SIG_IGN);
#endif
  ReportOptions options;
  const std::vector<std::string> args = command_arguments(argc, argv);
#ifdef _WIN32
  if (args.size() >= 3 && args[0] == "--worker")
    return worker(args);
#endif
  if (auto refusal = read_options(args, options)) {
    complain(*refusal);
    return usage_exit_code;
  }
  if (output_closed) {
    complain(std::string("kvnx-report: standard output: cannot write in "
                         "full: ") +
             strerror(EBADF));
    return incomplete_output_exit_code;
  }
  ReportOutput out(standard_output_fd, stream_is_terminal(standard_output_fd));
  int code = all_ok_exit_code;
  if (options.help) {
    out.write(report_help_text);
  } else if (options.version) {
    out.write("kvnx-report (Korvanex) " KVNX_VERSION "\n");
  } else if (auto refusal = check_settings(from_environment)) {
    complain(*refusal);
    return usage_exit_code;
  } else if (auto refusal = options.files_from
                                ? read_listed_paths(options, options.paths)
                                : std::nullopt) {
    complain(*refusal);
    return usage_exit_code;
  } else {
    code = report(args, options, out);
  }
  if (out.flush())
    return code;
  if (!out.reader_gone())
    complain(out.failure_line());
  return incomplete_output_exit_code;
}
