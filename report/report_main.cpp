// kvnx-report: the analysis of many programs at once by the program code
// that draws the panel, as a table, JSON or CSV on standard output. It only
// reads: no file is created, changed or re-dated.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#ifdef _WIN32
#include <io.h>
#endif
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "platform/host/command_words.h"
#include "platform/host/host_files.h"
#include "platform/host/kvnx_run.h"
#include "platform/host/standard_output.h"
#include "platform/host/terminal.h"
#include "platform/host/version.h"
#include "report/ordered_workers.h"
#include "report/program_parts.h"
#include "report/program_run.h"
#include "report/program_walk.h"
#include "report/report_options.h"
#include "report/report_output.h"
#include "report/report_writer.h"
#include "common/text_forms.h"
#include "report/worker_serving.h"

namespace {

// The exit statuses, as grep and its kind give theirs: something found, or
// nothing; then what went wrong, the worse the higher.
constexpr int found_exit_code = 0;      // a Summer '87 program analysed
constexpr int none_found_exit_code = 1; // none among them
constexpr int usage_exit_code = 2;
constexpr int unread_exit_code = 4; // a path could not be read
constexpr int failed_exit_code = 5; // a program's analysis failed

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

std::string counted(uint64_t n, const char *one, const char *many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The lines on standard error after the rows, in every form: the errors
// that matter, what was simply another kind of program (not with -q), and
// the paths that led to a file already reported.
std::vector<std::string> closing_lines(const Totals &t, bool quiet) {
  std::vector<std::string> lines;
  const uint64_t errors =
      t.errors_of(ReasonClass::failure) + t.errors_of(ReasonClass::unread);
  std::string line;
  if (errors != 0)
    line = std::to_string(errors) + " of " +
           counted(t.programs, "program", "programs") + " ended in an error: " +
           reason_summary(t, {ReasonClass::unread, ReasonClass::failure});
  if (t.directory_errors != 0)
    line += std::string(errors != 0 ? "; " : "") +
            counted(t.directory_errors, "directory", "directories") +
            " could not be searched";
  if (!line.empty())
    lines.push_back("kvnx-report: " + line);
  const uint64_t others = t.errors_of(ReasonClass::other_kind);
  if (others != 0 && !quiet)
    lines.push_back("kvnx-report: " + std::to_string(others) + " of " +
                    counted(t.programs, "file", "files") +
                    (others == 1 ? " is another kind of program: "
                                 : " are other kinds of program: ") +
                    reason_summary(t, {ReasonClass::other_kind}));
  if (t.same_file_paths != 0)
    lines.push_back("kvnx-report: " +
                    counted(t.same_file_paths,
                            "path led to a file already reported",
                            "paths led to files already reported") +
                    "; each file is reported once");
  return lines;
}

int exit_code(const Totals &t) {
  if (t.errors_of(ReasonClass::failure) != 0)
    return failed_exit_code;
  if (t.errors_of(ReasonClass::unread) != 0 || t.directory_errors != 0)
    return unread_exit_code;
  return t.programs > t.errors ? found_exit_code : none_found_exit_code;
}

// The part of a program that no worker made: a file refused unread, the
// row of a lost analysis, or, where no worker can be started, the program
// analysed here.
class PartsMadeHere {
public:
  PartsMadeHere(const std::vector<FoundProgram> &found,
                const ReportOptions &options)
      : found_(found), options_(options) {}

  ProgramPart operator()(size_t i, PartLoss loss) {
    const FoundProgram &program = found_[i];
    if (!program.problem.empty())
      return part_of(
          refused_program(program.path, program.problem, program.reason),
          options_);
    switch (loss) {
    case PartLoss::crashed:
      return part_of(refused_program(program.path,
                                     "its analysis ended two workers in turn",
                                     ErrorReason::crashed),
                     options_);
    case PartLoss::timed_out:
      return part_of(refused_program(program.path, timed_out_message(),
                                     ErrorReason::timed_out),
                     options_);
    case PartLoss::no_worker:
      break;
    }
    if (!analyser_)
      analyser_ = std::make_unique<ProgramAnalyser>(report_context(options_));
    return analysed_part(program.path, *analyser_, options_);
  }

private:
  std::string timed_out_message() const {
    const unsigned s = options_.timeout_seconds;
    return "its analysis took longer than " + std::to_string(s) +
           (s == 1 ? " second" : " seconds") + " (--timeout)";
  }

  const std::vector<FoundProgram> &found_;
  const ReportOptions &options_;
  std::unique_ptr<ProgramAnalyser> analyser_;
};

int report(const ReportOptions &options, ReportOutput &out) {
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
  const size_t same_file_paths = find_programs(
      options.paths, found,
      [&](const std::string &path, const std::string &problem) {
        say("kvnx-report: " + shown_path(path) + ": " + problem);
        ++writer.totals().directory_errors;
      },
      WalkRules{options.excludes, options.max_depth});
  writer.totals().same_file_paths = same_file_paths;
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
  PartsMadeHere here(found, options);
  const std::vector<std::string> worker_words = worker_arguments(options);
  PartWork work;
  work.count = found.size();
  work.workers =
      unsigned(std::max<size_t>(1, std::min<size_t>(jobs, found.size())));
  work.timeout_seconds = options.timeout_seconds;
  work.program = [&](size_t i) -> std::optional<std::string> {
    if (!found[i].problem.empty())
      return std::nullopt;
    return found[i].path;
  };
  work.made_here = [&](size_t i, PartLoss loss) { return here(i, loss); };
  work.bytes = [&](size_t i) { return found[i].bytes; };
  work.start = [&] { return start_worker(worker_words); };
  make_parts_in_order(work, take);
  progress.clear();
  writer.finish();
  const Totals &totals = writer.totals();
  for (const std::string &line : closing_lines(totals, options.quiet))
    complain(line);
  return exit_code(totals);
}

} // namespace

int main(int argc, char **argv) {
  const std::vector<std::string> args = command_arguments(argc, argv);
#ifdef _WIN32
  // A worker's programs and parts are its standard input and output, in
  // binary mode.
  if (!args.empty() && args[0] == worker_word) {
    hold_closed_standard_streams();
    return serve_as_worker(
        std::vector<std::string>(args.begin() + 1, args.end()));
  }
#else
  if (argc > 1 && strcmp(argv[1], worker_word) == 0)
    return serve_as_worker(std::vector<std::string>(argv + 2, argv + argc));
#endif
  // Nothing is worth working out for a standard output that is closed.
  const bool output_closed = !fd_is_open(standard_output_fd);
  hold_closed_standard_streams();
#ifndef _WIN32
  // A reader that closes the pipe early makes a write fail with EPIPE,
  // which ends the report quietly, rather than a signal.
  ::signal(SIGPIPE, SIG_IGN);
#endif
  ReportOptions options;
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
  int code = found_exit_code;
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
    code = report(options, out);
  }
  if (out.flush())
    return code;
  if (!out.reader_gone())
    complain(out.failure_line());
  return incomplete_output_exit_code;
}
