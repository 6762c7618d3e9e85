// The settings of a host run, read once at start from the KVNX_ environment
// variables: the machine's own (machine_settings.h: the DOS version, video
// mode, country, memory, pass time, drives, KVNX_UNPACK) and where the host
// puts what the run shows and sounds. A value that is not valid refuses the run.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/emulated_pc/machine_settings.h"

enum class SoundSetting { automatic, off, wav };
enum class ScreenSetting { ansi, text, off };

struct HostOutputs {
  SoundSetting sound = SoundSetting::automatic;
  bool sound_asked = false; // KVNX_SOUND set, not left to its default
  std::string wav_path;
  ScreenSetting screen = ScreenSetting::text;
  std::string trace_path;
  std::string dump_path;
};

struct SettingsDefaults {
  bool stdout_is_terminal = false;
  std::string country = "0/:"; // from the host locale
};

// Fills `settings` and `outputs`; on a value that is not valid returns the
// one line that names the variable.
std::optional<std::string> read_settings(const EnvLookup &env,
                                         const SettingsDefaults &defaults,
                                         PcSettings &settings,
                                         HostOutputs &outputs);
