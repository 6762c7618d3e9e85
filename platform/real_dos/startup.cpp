// The start-up of a .COM program built by this project: the stack, the
// cleared data, the constructors the compiler may have emitted, and the
// helpers the compiler calls on its own. No C library stands behind it.
//
// The code is 16-bit real-mode code in which the compiler uses 32-bit
// registers and addresses; every address stays below 10000h, so the upper
// halves are zero. DOS starts a .COM with CS = DS = ES = SS = its program
// segment prefix, which is all this start-up needs.
#include <stddef.h>
#include <stdint.h>

#include "platform/real_dos/startup.h"

extern "C" {

uint16_t com_psp_segment;

// The linker script's symbols.
extern uint8_t bss_start[], bss_end[], stack_top[];
using Constructor = void (*)();
extern Constructor init_array_start[], init_array_end[];

// The compiler may turn plain loops and record copies into these calls.
void *memcpy(void *destination, const void *source, size_t count) {
  uint8_t *to = static_cast<uint8_t *>(destination);
  const uint8_t *from = static_cast<const uint8_t *>(source);
  while (count-- != 0)
    *to++ = *from++;
  return destination;
}

void *memmove(void *destination, const void *source, size_t count) {
  uint8_t *to = static_cast<uint8_t *>(destination);
  const uint8_t *from = static_cast<const uint8_t *>(source);
  if (to <= from)
    return memcpy(destination, source, count);
  while (count-- != 0)
    to[count] = from[count];
  return destination;
}

void *memset(void *destination, int value, size_t count) {
  uint8_t *to = static_cast<uint8_t *>(destination);
  while (count-- != 0)
    *to++ = static_cast<uint8_t>(value);
  return destination;
}

int memcmp(const void *left, const void *right, size_t count) {
  const uint8_t *a = static_cast<const uint8_t *>(left);
  const uint8_t *b = static_cast<const uint8_t *>(right);
  for (; count != 0; --count, ++a, ++b)
    if (*a != *b)
      return *a < *b ? -1 : 1;
  return 0;
}

// A pure virtual call cannot happen in a finished program; end it with
// return code 255 rather than run on.
[[noreturn]] void __cxa_pure_virtual() { com_exit(255); }

// After the stack is set: clear the uninitialised data, keep the segment
// DOS started us in (which lives in that data), run whatever constructors
// there are, then the program.
[[noreturn]] void com_start(uint32_t psp_segment) {
  for (uint8_t *byte = bss_start; byte != bss_end; ++byte)
    *byte = 0;
  com_psp_segment = static_cast<uint16_t>(psp_segment);
  for (Constructor *each = init_array_start; each != init_array_end; ++each)
    (*each)();
  com_main();
}

} // extern "C"

uint16_t com_stack_top_paragraph() {
  const uint32_t top_offset = reinterpret_cast<uintptr_t>(stack_top);
  return static_cast<uint16_t>(com_psp_segment + (top_offset + 15) / 16);
}

[[noreturn]] void com_exit(uint8_t return_code) {
  for (;;)
    asm volatile("int $0x21"
                 :
                 : "a"(static_cast<uint16_t>(0x4C00 | return_code)));
}

// The first bytes of the image, at offset 100h. The stack moves to the
// program's own 1,024 bytes before anything is pushed; the direction flag
// is cleared for the compiler's string instructions.
asm(R"(
    .section .text.com_entry, "ax", @progbits
    .globl com_entry
com_entry:
    cld
    movl $stack_top, %esp
    xorl %ebp, %ebp
    xorl %eax, %eax
    movw %cs, %ax
    pushl %eax
    calll com_start
    .previous
)");
