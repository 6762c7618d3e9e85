// The end of a run: DOS function 4Ch unwinds the program back to the host
// entry, which catches this and takes the return code.
#pragma once

#include <setjmp.h>
#include <stdint.h>

struct DosExitRequest {
  uint8_t return_code;
};

// Where a run to the exit goes back to without unwinding, when its caller
// armed one: the program's own frames hold nothing that needs destroying
// (KVNX.COM is built from the same code with no destructors at all), and a
// jump back costs a small part of an exception's unwinding, which is a
// fifth of the work of a run on a small table. Where none is armed (a
// test that calls one step, the web page), the exit throws DosExitRequest.
struct DosExitPoint {
  jmp_buf jump;
  uint8_t return_code = 0;
};
