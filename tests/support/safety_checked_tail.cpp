// A command tail of any bytes, run against a small valid program in the
// current directory. Besides the checks of every run, the tail
// must be refused exactly when it is too long, and the file name
// must come out well formed. The argument block is watched as every write
// is: it must stay inside the block DOS gave.
#include "platform/emulated_pc/process_data.h"
#include "platform/host/kvnx_run.h"
#include "run/run_state.h"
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
  CheckedRun run = checked_run(std::move(setup), "");
  std::vector<std::string> faults = run.faults;
  const bool refused = run.exit_code == refused_run_exit_code;
  if (refused != (size > max_tail_bytes))
    faults.push_back(refused ? "a tail that fits was refused"
                             : "a tail too long was run");
  if (refused)
    return faults;
  check_file_spec(faults);
  return faults;
}
