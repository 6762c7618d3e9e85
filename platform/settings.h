// The settings of the host PC, read once at start from the KVNX_
// environment variables. A value that is not valid refuses the run.
#pragma once

#include <stdint.h>

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "platform/pc.h"

enum class SoundSetting { automatic, off, wav };
enum class ScreenSetting { ansi, text, off };

struct CountrySetting {
  bool fails = false;
  uint8_t date_order = 0; // 0 month/day/year, 1 day/month/year, 2 y/m/d
  char date_separator = '/';
  char time_separator = ':';
};

struct PcSettings {
  DosVersion dos_version{3, 30};
  uint8_t video_mode = 3;
  CountrySetting country;
  uint16_t memory_kib = 576;
  uint32_t pass_ns = 10000;
  SoundSetting sound = SoundSetting::automatic;
  std::string wav_path;
  ScreenSetting screen = ScreenSetting::text;
  std::string trace_path;
  std::string dump_path;
  std::array<std::string, 26> drives; // "" when the letter is not mapped
};

// Looks a variable up: nullopt when it is not set.
using EnvLookup = std::function<std::optional<std::string>(const char *)>;

struct SettingsDefaults {
  bool stdout_is_terminal = false;
  std::string country = "0/:"; // from the host locale
};

// Fills `settings`; on a value that is not valid returns the one line that
// names the variable.
std::optional<std::string> read_settings(const EnvLookup &env,
                                         const SettingsDefaults &defaults,
                                         PcSettings &settings);

// "1.:" or "fail" as a country setting; false when it is neither.
bool parse_country(const std::string &text, CountrySetting &country);
