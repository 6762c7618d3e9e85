// kvnx: Korvanex on the emulated PC, over the host's files, terminal and
// sound. The only files written are the trace, the frames and the WAV file
// that the user names.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "platform/host/byte_sinks.h"
#include "platform/host/clocks.h"
#include "platform/host/host_words.h"
#include "platform/host/kvnx_run.h"
#include "platform/host/posix_files.h"
#include "platform/host/standard_output.h"

namespace {

std::optional<std::string> from_environment(const char *name) {
  const char *value = getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

void complain(const std::string &line) {
  fprintf(stderr, "%s\n", line.c_str());
}

// An output file the user named, or none.
std::unique_ptr<FileSink> output_file(const std::string &path,
                                      const char *variable, bool &failed) {
  if (path.empty())
    return nullptr;
  FILE *file = create_output_file(path);
  if (!file) {
    complain(std::string("kvnx: ") + variable + ": cannot write \"" + path +
             "\"");
    failed = true;
    return nullptr;
  }
  return std::make_unique<FileSink>(file, true);
}

// A file the user named that did not take all that was written to it: a
// full disk must not pass for a whole trace.
void finish_output_file(std::unique_ptr<FileSink> &sink,
                        const std::string &path, const char *variable) {
  if (sink && !sink->finish())
    complain(std::string("kvnx: ") + variable + ": cannot write \"" + path +
             "\" in full");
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
  PreparedRun run;
  if (auto refusal = prepare_run(command, files, run)) {
    complain("kvnx: " + *refusal);
    return refused_run_exit_code;
  }
  const HostOutputs &outputs = run.outputs;
  bool failed = false;
  auto trace = output_file(outputs.trace_path, "KVNX_TRACE", failed);
  auto frames = output_file(outputs.dump_path, "KVNX_DUMP", failed);
  auto wav = outputs.sound == SoundSetting::wav
                 ? output_file(outputs.wav_path, "KVNX_SOUND", failed)
                 : nullptr;
  if (failed)
    return refused_run_exit_code;

  FileSink standard_output(stdout, false);
  RealClock clock;
  TerminalFacts terminal = probe_terminal(command.env, STDOUT_FILENO);
  auto screen = make_screen(run, terminal, standard_output);
  if (screen->draws_on_terminal())
    leave_terminal_on_signals(STDOUT_FILENO, TerminalPicture::leave_sequence());
  std::string sound_notice;
  auto sound =
      make_sound(outputs, wav.get(),
                 open_wanted_live_sound(outputs, command.stdout_is_terminal,
                                        sound_notice));
  EmulatedPc pc(
      run.settings, run.tail, run.start_dir,
      PcBackends{files, clock, *screen, *sound, trace.get(), frames.get()});
  int code = run_to_exit(pc, *sound);
  finish_output_file(trace, outputs.trace_path, "KVNX_TRACE");
  finish_output_file(frames, outputs.dump_path, "KVNX_DUMP");
  finish_output_file(wav, outputs.wav_path, "KVNX_SOUND");
  if (!finish_standard_output(standard_output))
    code = incomplete_output_exit_code;
  if (!sound_notice.empty())
    complain(sound_notice);
  std::string notice = after_run_notice(run.settings);
  if (!notice.empty())
    complain("kvnx: " + notice);
  std::string target = target_notice(run, files, code);
  if (!target.empty())
    complain("kvnx: " + target);
  return code;
}
