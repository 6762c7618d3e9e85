// The two software interrupts, in inline assembly: the compiler knows no
// segment registers, so DS and ES are set and put back inside the asm.
#include "platform/real_dos/interrupts.h"

#include "platform/real_dos/startup.h"

uint16_t own_segment() { return com_psp_segment; }

bool dos_call(Registers &registers, uint16_t ds, uint16_t es) {
  bool failed;
  asm volatile("pushw %%ds\n\t"
               "pushw %%es\n\t"
               "movw %w[ds], %%ds\n\t"
               "movw %w[es], %%es\n\t"
               "int $0x21\n\t"
               "popw %%es\n\t"
               "popw %%ds"
               : "+a"(registers.ax), "+b"(registers.bx), "+c"(registers.cx),
                 "+d"(registers.dx), "=@ccc"(failed)
               : [ds] "S"(ds), [es] "D"(es)
               : "memory");
  return failed;
}

void video_bios_call(Registers &registers) {
  asm volatile("pushl %%ebp\n\t"
               "pushl %%esi\n\t"
               "pushl %%edi\n\t"
               "pushw %%ds\n\t"
               "pushw %%es\n\t"
               "int $0x10\n\t"
               "popw %%es\n\t"
               "popw %%ds\n\t"
               "popl %%edi\n\t"
               "popl %%esi\n\t"
               "popl %%ebp"
               : "+a"(registers.ax), "+b"(registers.bx), "+c"(registers.cx),
                 "+d"(registers.dx)
               :
               : "cc", "memory");
}
