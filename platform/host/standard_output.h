// kvnx's standard output: what the run writes there (the text screen, the
// live terminal, the notices before the screen) must arrive whole, or the
// run says so and ends with its own exit code.
#pragma once

#include "platform/host/byte_sinks.h"

// The run was made but its standard output is incomplete.
constexpr int incomplete_output_exit_code = 3;

// Where standard output or standard error is closed (`>&-`), /dev/null
// opened read-only takes its number, so that no file the run opens (a
// trace, a target) gets it and receives the screen; writing there still
// fails as on a closed stream. On Windows the standard streams are put in
// binary mode too, standard output gets a buffer where it is a console, and
// a console shows UTF-8 for the rest of the process.
void hold_closed_standard_streams();

// Flushes standard output; false when any of it was lost. A line on
// standard error says so, except where the reader closed the pipe early
// (`kvnx ... | head -1`), which Unix tools pass over quietly.
bool finish_standard_output(FileSink &standard_output,
                            FILE *standard_error = stderr);
