// The input file and the switch, from the arguments (arguments.h).
#pragma once

#include "program/ground/run_records.h"

void take_input_file();
void take_switch();
// Copies a zero-terminated argument into a FileSpec path; false on a
// refused character. `stored` is the number of characters stored.
bool validate_filespec(FarPtr source, char *destination, uint16_t &stored);
