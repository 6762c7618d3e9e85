/* KVNX.COM and the DOS tools: one 64 KiB segment, CS = DS = ES = SS = the
   program segment prefix. DOS loads the image at offset 100h, right after
   the 256-byte prefix, and jumps to its first byte. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(com_entry)

SECTIONS
{
  . = 0x100;
  .text : {
    KEEP(*(.text.com_entry))
    *(.text .text.*)
  }
  .rodata : { *(.rodata .rodata.*) }
  .data : {
    *(.data .data.*)
    . = ALIGN(4);
    init_array_start = .;
    KEEP(*(SORT(.init_array.*)))
    KEEP(*(.init_array))
    init_array_end = .;
  }
  /* Not in the file: the start-up clears it. The run state is here too:
     the program sets it from its constant start before any use. */
  .bss (NOLOAD) : {
    . = ALIGN(4);
    bss_start = .;
    *(.bss .bss.*)
    *(.run_state)
    *(COMMON)
    . = ALIGN(4);
    bss_end = .;
  }
  /* The 1,024-byte stack, ending on a paragraph. */
  . = ALIGN(16);
  stack_bottom = .;
  . += 1024;
  stack_top = .;
  /* The 32-bit addresses of the code must stay inside the segment: the
     last paragraph is kept free so that no stack address reaches 10000h. */
  ASSERT(stack_top <= 0xFFF0, "the program does not fit one 64 KiB segment")

  /DISCARD/ : {
    *(.comment) *(.note*) *(.eh_frame*) *(.gcc_except_table*)
    *(.fini_array*) *(.dtors*)
  }
}
