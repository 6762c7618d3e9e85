// kvnx: Korvanex on the emulated PC, over the host's files, terminal and
// sound. The only files written are the trace, the frames and the WAV file
// that the user names.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "platform/host/clocks.h"
#include "platform/host/host_words.h"
#include "platform/host/kvnx_command.h"
#include "platform/host/posix_files.h"
#include "platform/host/standard_output.h"

namespace {

std::optional<std::string> from_environment(const char *name) {
  const char *value = getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

} // namespace

int main(int argc, char **argv) {
  hold_closed_standard_streams();
  HostCommand command;
  command.args.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (auto answer = host_word_answer(command.args))
    return print_host_answer(*answer);
  command.env = from_environment;
  command.stdout_is_terminal = isatty(STDOUT_FILENO) == 1;
  command.cwd = host_current_dir();

  PosixFiles files;
  RealClock clock;
  HostOutputFiles outputs;
  KvnxHost host{files,
                clock,
                outputs,
                stdout,
                stderr,
                [&] { return probe_terminal(command.env, STDOUT_FILENO); },
                [] {
                  leave_terminal_on_signals(STDOUT_FILENO,
                                            TerminalPicture::leave_sequence());
                }};
  return run_kvnx_command(command, host);
}
