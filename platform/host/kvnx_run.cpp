/*
 * Turns a HostCommand into a PreparedRun, and picks the screen and sound back-ends that suit it.
 * prepare_run comes first: settings, then drive roots, then a first argument written as a host
 * path, stopping at the first refusal. make_screen, open_wanted_live_sound and make_sound then
 * choose from the settings it stored, falling back to the text screen or to silence. target_notice
 * needs the same PreparedRun and the program's return code.
 */
#include "platform/host/kvnx_run.h"

#include "platform/emulated_pc/quoted_path.h"
#include "platform/host/audio/live_sound.h"
#include "platform/host/audio/sounds.h"
#include "platform/host/host_files.h"
#include "platform/host/locale_country.h"

namespace {

// Nothing is quoted: "a b" and "c" join to "a b c", just as three arguments would. No arguments
// give an empty tail.
std::string join_tail(const std::vector<std::string> &args) {
  std::string tail;
  for (size_t i = 0; i < args.size(); ++i)
    tail += (i ? " " : "") + args[i];
  return tail;
}

// The DOS name of a host file named on the command line: a name without
// a full stop gets one at its end, so that the program, which adds ".EXE"
// only to a name without a full stop, opens this very file.
std::string dos_name_of_host_file(const std::string &name) {
  return name.find('.') == std::string::npos ? name + "." : name;
}

// A host path as the input file: DOS starts in the file's directory and
// sees only its name. A path the host cannot resolve to a regular file is
// an argument like any other.
void take_host_path(std::vector<std::string> &args, std::string &start_dir,
                    HostFiles &files) {
  if (args.empty() || !written_as_path(args[0]))
    return;
  // A relative path is resolved against start_dir, so that must already hold the current
  // directory. Both it and args[0] stay untouched unless a regular file is found.
  std::optional<std::string> path =
      files.real_path(absolute_host_path(args[0], start_dir));
  if (!path || files.kind(*path) != HostFileKind::regular)
    return;
  // "/home/u/in" gives start_dir "/home/u" and the argument "in."; for "/in" the slash is at 0 and
  // the root itself must be kept, not an empty string.
  size_t slash = path->rfind('/');
  start_dir = slash == 0 ? "/" : path->substr(0, slash);
  args[0] = dos_name_of_host_file(path->substr(slash + 1));
}

std::optional<std::string>
check_drives(PcSettings &settings, const std::string &cwd, HostFiles &files) {
  for (int letter = 0; letter < 26; ++letter) {
    std::string &root = settings.drives[letter];
    if (root.empty())
      continue;
    const std::string given = absolute_host_path(root, cwd);
    std::optional<std::string> real = files.real_path(given);
    if (!real || files.kind(*real) != HostFileKind::directory)
      return std::string("KVNX_DRIVE_") + char('A' + letter) +
             ": not a directory: " + quoted_path(path_shown(given));
    // From here on the drive has its absolute path with links resolved, whatever form the user
    // gave.
    root = *real;
  }
  return std::nullopt;
}

} // namespace

std::optional<std::string> prepare_run(const HostCommand &command,
                                       HostFiles &files, PreparedRun &run) {
  // The defaults must be complete before read_settings, which is handed them together with the
  // environment.
  SettingsDefaults defaults;
  defaults.stdout_is_terminal = command.stdout_is_terminal;
  defaults.country = country_from_locale(command.env);
  if (auto refusal =
          read_settings(command.env, defaults, run.settings, run.outputs))
    return refusal;
  if (auto refusal = check_drives(run.settings, command.cwd, files))
    return refusal;
  std::vector<std::string> args = command.args;
  // The name is judged as typed, before take_host_path can replace it by the resolved one.
  if (!args.empty() && written_as_path(args[0]))
    if (auto refusal = refused_host_name(args[0]))
      return refusal;
  run.start_dir = command.cwd;
  take_host_path(args, run.start_dir, files);
  run.tail = join_tail(args);
  // Checked last, because the rewritten file name, not the typed path, is what the tail holds.
  return tail_refusal(run.tail);
}

std::unique_ptr<HostScreen> make_screen(ScreenSetting setting,
                                        ByteSink &standard_output) {
  switch (setting) {
  case ScreenSetting::ansi:
    return std::make_unique<AnsiScreen>(standard_output);
  case ScreenSetting::text:
    return std::make_unique<TextScreen>(standard_output);
  default:
    return std::make_unique<NullScreen>();
  }
}

std::unique_ptr<HostScreen> make_screen(const PreparedRun &run,
                                        const TerminalFacts &terminal,
                                        ByteSink &standard_output) {
  if (run.outputs.screen != ScreenSetting::ansi)
    return make_screen(run.outputs.screen, standard_output);
  std::string refusal = live_screen_refusal(terminal);
  if (!refusal.empty())
    return std::make_unique<TextScreen>(standard_output, refusal);
  // Mode 7 is tested first, so the monochrome look wins even where the terminal asks for no
  // colour.
  TerminalLook look = run.settings.video_mode == 7 ? TerminalLook::mono
                      : terminal.no_colour         ? TerminalLook::no_colour
                                                   : TerminalLook::colour;
  return std::make_unique<AnsiScreen>(standard_output, look);
}

std::unique_ptr<SoundOutput> make_sound(const HostOutputs &outputs,
                                        ByteSink *wav,
                                        std::unique_ptr<SoundOutput> live) {
  // A missing sink or a null `live` falls through to NullSound, so the caller always gets an
  // output.
  if (outputs.sound == SoundSetting::wav && wav)
    return std::make_unique<WavSound>(*wav);
  if (outputs.sound == SoundSetting::automatic && live)
    return live;
  return std::make_unique<NullSound>();
}

std::unique_ptr<SoundOutput> open_wanted_live_sound(const HostOutputs &outputs,
                                                    bool stdout_is_terminal,
                                                    std::string &notice,
                                                    const char *library) {
  if (outputs.sound != SoundSetting::automatic ||
      !(stdout_is_terminal || outputs.sound_asked))
    return nullptr;
  LiveSound live = open_live_sound(library);
  // `notice` is written only here; otherwise it keeps what the caller put in it.
  if (!live.output && outputs.sound_asked)
    notice = "kvnx: KVNX_SOUND=auto: no sound: " + live.missing;
  return std::move(live.output);
}

std::string target_notice(const PreparedRun &run, HostFiles &files,
                          int return_code) {
  return target_notice(run.settings, run.start_dir, files, return_code);
}
