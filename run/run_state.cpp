/*
 * Defines the global run state and the machine pointer, initially null.
 */
#include "run/run_state.h"

RunState state;
Pc *machine = nullptr;
