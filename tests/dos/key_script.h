// The script of KEYSHOT.COM: which keys it pushes into the BIOS keyboard
// buffer, one step at a time, and how long the screen must stay still
// before it is saved. The text form, a line per step:
//
//   # a comment                 to the end of the line
//   SETTLE 5                    timer ticks of a still screen (5 is the
//                               default; 18.2 ticks make a second)
//   LIMIT 180                   ticks at most to wait for one screen
//   ENTER                       one step: the keys of a line go together
//   DOWN DOWN "S" ^W F10        named keys, characters in double quotes,
//                               Ctrl with a letter
//
// Plain C++ without the C library, so that the host's tests read the same
// scripts as the DOS program does.
#pragma once

#include <stdint.h>

inline constexpr uint8_t max_script_steps = 60;
inline constexpr uint16_t max_script_keys = 255;
// The BIOS keyboard buffer holds 15 keys.
inline constexpr uint8_t max_step_keys = 15;

struct KeyScript {
  uint16_t settle_ticks = 5;
  uint16_t limit_ticks = 180;
  uint8_t steps = 0;
  // Step s pushes keys[first_key[s]] up to keys[first_key[s + 1]].
  uint8_t first_key[max_script_steps + 1] = {};
  // Each key as the BIOS buffer holds it: scan code high, character low.
  uint16_t keys[max_script_keys] = {};
};

struct ScriptError {
  const char *reason = nullptr; // null when the script was read
  uint16_t line = 0;            // the line it stands on, from 1
};

// Reads `length` bytes of script text into `script`.
ScriptError parse_key_script(const char *text, uint16_t length,
                             KeyScript &script);

// The BIOS word of a key name ("ENTER", "F1", "^C", one character), or 0.
uint16_t key_by_name(const char *name, uint16_t length);
// The BIOS word of a character typed on the US layout, or 0.
uint16_t key_of_character(char c);
