#include "program/ground/run_state.h"

RunState state;
Pc *machine = nullptr;
