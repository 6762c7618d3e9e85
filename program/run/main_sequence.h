// The program's entry point and its fixed main sequence.
#pragma once

#include "program/pc.h"

// The dos_level of a DOS version: 3 for DOS 3.0 or later, 2 for major
// version 2 with any minor version from 1 on (2.01 as well as 2.10), and 0
// for every other, where the program does none of its work. Whatever tells
// of a run under such a DOS asks this rule, the one start_up follows.
constexpr uint16_t dos_level_of(DosVersion version) {
  if (version.major >= 3)
    return 3;
  if (version.major == 2 && version.minor >= 1)
    return 2;
  return 0;
}

// Runs the whole program on `pc`; ends through DOS function 4Ch.
[[noreturn]] void korvanex_main(Pc &pc);

// The start of a run: the DOS version (one of dos_level 0 ends the run at
// once with return code 255, nothing drawn and nothing sounded), the
// process data, and the memory above the program given back to DOS.
void start_up();

// The ending of a completed run: the lower message line,
// the end-of-run tone, then normal_exit.
[[noreturn]] void complete_run();
