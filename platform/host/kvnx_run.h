// One run of Korvanex on the emulated PC, shared by the kvnx binary and the
// tests: the settings and the command line are taken, the PC is built over
// the host back-ends, the program runs until its DOS exit.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/emulated_pc/emulated_pc.h"
#include "platform/emulated_pc/run_to_exit.h"
#include "platform/host/audio/live_sound.h"
#include "platform/host/screens.h"
#include "platform/host/settings.h"
#include "platform/host/terminal.h"

struct HostCommand {
  std::vector<std::string> args; // the host arguments after the program
  EnvLookup env;
  bool stdout_is_terminal = false;
  std::string cwd; // the host's current directory
};

struct PreparedRun {
  PcSettings settings;
  HostOutputs outputs;
  std::string tail;      // the command tail, without its 0Dh
  std::string start_dir; // C:'s current directory on the host
};

// Reads the settings and builds the command tail; on a refusal returns its
// reason, which kvnx says on standard error after "kvnx: " (the run then
// ends with exit code 2).
std::optional<std::string> prepare_run(const HostCommand &command,
                                       HostFiles &files, PreparedRun &run);

std::unique_ptr<HostScreen> make_screen(ScreenSetting setting,
                                        ByteSink &standard_output);
// The screen for a real terminal: `ansi` falls back to the text screen
// with a line saying why where the terminal cannot show the panel, draws
// without colours under NO_COLOR and in the monochrome look in mode 7.
std::unique_ptr<HostScreen> make_screen(const PreparedRun &run,
                                        const TerminalFacts &terminal,
                                        ByteSink &standard_output);
// `wav` receives the file when the setting names one; `live` is the host's
// audio output that `auto` plays on (none in the tests: they stay silent).
std::unique_ptr<SoundOutput>
make_sound(const HostOutputs &outputs, ByteSink *wav,
           std::unique_ptr<SoundOutput> live = nullptr);

// The line after a run that names its target for what it is
// (run_to_exit.h), for this run. The line is bare; the front end names
// itself.
std::string target_notice(const PreparedRun &run, HostFiles &files,
                          int return_code);

// The host's audio output for `auto`, opened only where it is to play: in a
// terminal run, or in any run that sets KVNX_SOUND=auto itself. Where the
// run asked for it and it cannot play, `notice` gets the line for standard
// error; a run that left the setting to its default is silent without one.
std::unique_ptr<SoundOutput>
open_wanted_live_sound(const HostOutputs &outputs, bool stdout_is_terminal,
                       std::string &notice, const char *library = sdl2_library);
