// What the start-up of a .COM program of this project gives the rest of it.
#pragma once

#include <stdint.h>

extern "C" {
// The program segment prefix: the segment DOS started the .COM in.
extern uint16_t com_psp_segment;
// The program itself, called once the stack and the data are ready.
[[noreturn]] void com_main();
}

// The first paragraph above the image and its 1,024-byte stack.
uint16_t com_stack_top_paragraph();

// DOS function 4Ch.
[[noreturn]] void com_exit(uint8_t return_code);
