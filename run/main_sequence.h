// The program's entry point and its fixed main sequence.
#pragma once

#include "platform/pc.h"

// Runs the whole program on `pc`; ends through DOS function 4Ch.
[[noreturn]] void korvanex_main(Pc &pc);
