// The program's entry point and its fixed main sequence.
#pragma once

#include "program/pc.h"

// Runs the whole program on `pc`; ends through DOS function 4Ch.
[[noreturn]] void korvanex_main(Pc &pc);

// The start of a run: the DOS version (a DOS before 2.1 ends the run at
// once with return code 255, nothing drawn and nothing sounded), the
// process data, and the memory above the program given back to DOS.
void start_up();

// The ending of a completed run: the lower message line,
// the end-of-run tone, then normal_exit.
[[noreturn]] void complete_run();
