// kvnx: Korvanex on the emulated PC, over the host's files, terminal and
// sound. The only files written are the trace, the frames and the WAV file
// that the user names.
#include <stdio.h>

#include "platform/host/clocks.h"
#include "platform/host/command_words.h"
#include "platform/host/host_files.h"
#include "platform/host/host_words.h"
#include "platform/host/kvnx_command.h"
#include "platform/host/standard_output.h"

namespace {

constexpr int standard_output_fd = 1;

} // namespace

int main(int argc, char **argv) {
  hold_closed_standard_streams();
  HostCommand command;
  command.args = command_arguments(argc, argv);
  if (auto answer = host_word_answer(command.args))
    return print_host_answer(*answer);
  command.env = environment_value;
  command.stdout_is_terminal = stream_is_terminal(standard_output_fd);
  command.cwd = host_current_dir();

  SystemFiles files;
  RealClock clock;
  HostOutputFiles outputs;
  KvnxHost host{files,
                clock,
                outputs,
                stdout,
                stderr,
                [&] { return probe_terminal(command.env, standard_output_fd); },
                [] {
                  leave_terminal_on_signals(standard_output_fd,
                                            TerminalPicture::leave_sequence());
                }};
  return run_kvnx_command(command, host);
}
