// What the emulated PC is: the DOS version it reports, its video mode,
// country, free memory, the time of one busy-wait pass, the host
// directories of its drives and whether its DOS unpacks LZEXE programs,
// read from the variables that name them (the host's environment, the
// page's controls). Where its output goes (screen, sound, trace, frames)
// is the back-end's business, not the machine's.
#pragma once

#include <stdint.h>

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "program/pc.h"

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
  std::array<std::string, 26> drives; // "" when the letter is not mapped
  // KVNX_UNPACK: DOS opens a file packed with LZEXE 0.91 as the program
  // inside.
  bool unpack = false;
};

// Looks a setting up by its variable name: nullopt when it is not set.
using EnvLookup = std::function<std::optional<std::string>(const char *)>;

// The machine's own variables (KVNX_DOS_VERSION, KVNX_VIDEO_MODE,
// KVNX_COUNTRY, KVNX_MEMORY, KVNX_PASS_NS, KVNX_UNPACK) into `settings`,
// which keeps what they do not set. `default_country` is the country
// setting text of the host's locale or the browser's language; one that is
// not valid stands for the plain default. On a value that is not valid
// returns the reason, which names the variable; each front end puts its own
// name before it.
std::optional<std::string>
read_machine_settings(const EnvLookup &env, const std::string &default_country,
                      PcSettings &settings);

// The reason a setting's value is refused, the value quoted as the trace
// quotes a path (every byte outside 20h-7Eh, and the double quote, as
// \xNN).
std::string setting_refusal(const std::string &name, const std::string &value);

// "1.:" or "fail" as a country setting; false when it is neither.
bool parse_country(const std::string &text, CountrySetting &country);
