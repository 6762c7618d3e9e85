// The end of a run: DOS function 4Ch unwinds the program back to the host
// entry, which catches this and takes the return code.
#pragma once

#include <stdint.h>

struct DosExitRequest {
  uint8_t return_code;
};
