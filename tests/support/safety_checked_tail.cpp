// A command tail of any bytes, run against a small valid program in the
// current directory. Besides the checks of every run, the tail must be
// refused exactly when the tail the program would see is too long (a host
// path naming the program is seen as the program's name alone), and the
// file name must come out well formed. The argument block is watched as every
// write is: it must stay inside the block DOS gave.
#include "platform/emulated_pc/process_data.h"
#include "platform/host/kvnx_run.h"
#include "program/ground/run_state.h"
#include "tests/fixtures/clipper_fixture.h"
#include "tests/support/safety_checked_run.h"

namespace {

const std::vector<uint8_t> &valid_program() {
  static const std::vector<uint8_t> bytes = [] {
    fixture::Options options;
    options.table = fixture::modules_table(
        {{fixture::named("MAIN"), fixture::named("SUB_A")},
         {fixture::named("MAIN")}});
    return fixture::build(options).bytes;
  }();
  return bytes;
}

// The tail the program is to see for the one argument `arg`: the name of
// the host file that `arg` names when it holds a '/', as the host files
// resolve it (with a full stop at its end where it has none), and
// otherwise `arg` itself.
std::string tail_seen(const std::string &arg, const std::string &cwd,
                      HostFiles &files) {
  if (arg.find('/') == std::string::npos)
    return arg;
  std::optional<std::string> real =
      files.real_path(arg[0] == '/' ? arg : cwd + "/" + arg);
  if (!real || files.kind(*real) != HostFileKind::regular)
    return arg;
  const std::string name = real->substr(real->rfind('/') + 1);
  return name.find('.') == std::string::npos ? name + "." : name;
}

bool is_flag(uint16_t value) { return value == 0 || value == 1; }

size_t text_length(const char *text, size_t room) {
  size_t length = 0;
  while (length < room && text[length] != 0)
    ++length;
  return length;
}

void check_file_spec(std::vector<std::string> &faults) {
  const FileSpec &spec = state.in_spec;
  const size_t length = text_length(spec.path, sizeof spec.path);
  if (length >= sizeof spec.path)
    faults.push_back("in_spec.path has no NUL");
  else if (state.bad_filespec == 0 && spec.length != length)
    faults.push_back("in_spec.length differs from its path");
  if (text_length(spec.directory, sizeof spec.directory) >=
      sizeof spec.directory)
    faults.push_back("in_spec.directory has no NUL");
  if (!is_flag(state.bad_filespec) || !is_flag(state.syntax_error) ||
      !is_flag(state.preserve_date))
    faults.push_back("a command-line flag is neither 0 nor 1");
}

} // namespace

std::vector<std::string> faults_of_command_tail(const uint8_t *data,
                                                size_t size) {
  PcSetup setup =
      quiet_setup({std::string(reinterpret_cast<const char *>(data), size)});
  setup.files.add("/work/PROG.EXE", valid_program());
  const size_t seen = tail_seen(setup.args[0], setup.cwd, setup.files).size();
  CheckedRun run = checked_run(std::move(setup), "");
  std::vector<std::string> faults = run.faults;
  const bool refused = run.exit_code == refused_run_exit_code;
  if (refused != (seen > max_tail_bytes))
    faults.push_back(refused ? "a tail that fits was refused"
                             : "a tail too long was run");
  if (refused)
    return faults;
  check_file_spec(faults);
  return faults;
}
