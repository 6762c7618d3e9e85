#include "platform/host/kvnx_command.h"

#include <memory>
#include <vector>

#include "platform/emulated_pc/quoted_path.h"
#include "platform/host/standard_output.h"

namespace {

void complain(KvnxHost &host, const std::string &line) {
  fprintf(host.standard_error, "%s\n", line.c_str());
}

// A file the user named for the run to write.
struct NamedOutput {
  const char *variable;
  std::string path; // "" when none is named
  FILE *file = nullptr;
  bool made = false;
};

std::string cannot_write(const NamedOutput &output, const char *how = "") {
  return std::string("kvnx: ") + output.variable + ": cannot write " +
         quoted_path(output.path) + how;
}

// Opens every file named and empties them only once all are open: a run
// refused for one of them changes none, and takes away any it made. The
// lines of the refusal come back, one for each file refused.
std::vector<std::string> open_all(std::vector<NamedOutput> &named,
                                  OutputFiles &files) {
  std::vector<std::string> refusals;
  for (NamedOutput &output : named)
    if (!output.path.empty() &&
        !(output.file = files.open_unchanged(output.path, output.made)))
      refusals.push_back(cannot_write(output));
  for (NamedOutput &output : named)
    if (refusals.empty() && output.file && !files.empty(output.file))
      refusals.push_back(cannot_write(output));
  if (refusals.empty())
    return refusals;
  for (NamedOutput &output : named) {
    if (!output.file)
      continue;
    fclose(output.file);
    output.file = nullptr;
    if (output.made)
      files.take_away(output.path);
  }
  return refusals;
}

std::unique_ptr<FileSink> sink_of(const NamedOutput &output) {
  return output.file ? std::make_unique<FileSink>(output.file, true) : nullptr;
}

// A file the user named that did not take all that was written to it: a
// full disk must not pass for a whole trace.
void finish_output(KvnxHost &host, std::unique_ptr<FileSink> &sink,
                   const NamedOutput &output) {
  if (sink && !sink->finish())
    complain(host, cannot_write(output, " in full"));
}

} // namespace

int run_kvnx_command(const HostCommand &command, KvnxHost &host) {
  PreparedRun run;
  if (auto refusal = prepare_run(command, host.files, run)) {
    complain(host, "kvnx: " + *refusal);
    return refused_run_exit_code;
  }
  const HostOutputs &outputs = run.outputs;
  std::vector<NamedOutput> named = {
      {"KVNX_TRACE", outputs.trace_path},
      {"KVNX_DUMP", outputs.dump_path},
      {"KVNX_SOUND",
       outputs.sound == SoundSetting::wav ? outputs.wav_path : ""}};
  const std::vector<std::string> refusals = open_all(named, host.outputs);
  for (const std::string &line : refusals)
    complain(host, line);
  if (!refusals.empty())
    return refused_run_exit_code;
  auto trace = sink_of(named[0]);
  auto frames = sink_of(named[1]);
  auto wav = sink_of(named[2]);

  FileSink standard_output(host.standard_output, false);
  auto screen = make_screen(run, host.terminal(), standard_output);
  if (screen->draws_on_terminal())
    host.live_screen_starts();
  std::string sound_notice;
  auto sound =
      make_sound(outputs, wav.get(),
                 open_wanted_live_sound(outputs, command.stdout_is_terminal,
                                        sound_notice));
  EmulatedPc pc(run.settings, run.tail, run.start_dir,
                PcBackends{host.files, host.clock, *screen, *sound, trace.get(),
                           frames.get()});
  int code = run_to_exit(pc, *sound);
  finish_output(host, trace, named[0]);
  finish_output(host, frames, named[1]);
  finish_output(host, wav, named[2]);
  if (!finish_standard_output(standard_output, host.standard_error))
    code = incomplete_output_exit_code;
  if (!sound_notice.empty())
    complain(host, sound_notice);
  const std::string notice = after_run_notice(run.settings);
  if (!notice.empty())
    complain(host, "kvnx: " + notice);
  const std::string target = target_notice(run, host.files, code);
  if (!target.empty())
    complain(host, "kvnx: " + target);
  return code;
}
