// The endings of a run, and the error records that the other steps raise
// (their numbers, msg_illegal_filespec to msg_invalid_symbol, are in
// program/ground/error_numbers.h).
#pragma once

#include "program/ground/error_numbers.h"
#include "program/screen/screen_record.h"

// The run's own copy of an error record.
ScreenRecord *error_record(ErrorRecord which);

// Shows the record, records it as the run's ending in state.error_record,
// sounds the error tone and ends the run with return code 255.
[[noreturn]] void error_exit(ErrorRecord which);
[[noreturn]] void normal_exit();
[[noreturn]] void terminate_run();
