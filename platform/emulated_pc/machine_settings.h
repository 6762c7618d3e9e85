// What the emulated PC is: the DOS version it reports, its video mode,
// country, free memory, the time of one busy-wait pass and the host
// directories of its drives. Where its output goes (screen, sound, trace,
// frames) is the back-end's business, not the machine's.
#pragma once

#include <stdint.h>

#include <array>
#include <string>

#include "platform/pc.h"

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
};
