// The command tail: argument splitting, the input file and the switch.
#pragma once

#include "program/ground/run_state.h"

void build_arguments();
void take_input_file();
void take_switch();
// Copies a zero-terminated argument into a FileSpec path; false on a
// refused character. `stored` is the number of characters stored.
bool validate_filespec(FarPtr source, char *destination, uint16_t &stored);
// String `index` of the argument table (0 is the program path).
FarPtr argument(uint16_t index);
