// The command tail split into zero-terminated strings in a DOS block, after
// the program's own path, and the table of their offsets.
#pragma once

#include "program/pc.h"

// Fills state.arg_count and state.arg_vector.
void build_arguments();
// String `index` of the argument table (0 is the program path).
FarPtr argument(uint16_t index);
