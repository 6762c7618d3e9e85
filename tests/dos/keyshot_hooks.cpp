// The resident half of KEYSHOT.COM: the entries of interrupts 21h, 16h and
// 08h, which switch to a stack of their own and call keyshot_hook, and the
// calls and ticks of the program under test that the run follows
// (keyshot_run.cpp does the steps).
//
// Calls made by the system rather than the program (DOSBox's own DOS and
// BIOS code runs from segment F000h) pass untouched, but the start of a
// program (function 4Bh), which the shell makes: DOS reading the console
// for a program asks the keyboard BIOS itself, and that request is not a
// moment the program waits. For the same reason the timer ends a hung
// program only from a tick that came in the program's own code, never
// inside the system's.
#include "platform/real_dos/startup.h"
#include "tests/dos/keyshot.h"
#include "tests/dos/keyshot_run.h"

extern "C" {

const char keyshot_signature[8] = {'K', 'E', 'Y', 'S', 'H', 'O', 'T', '1'};
constinit Arming keyshot_arming;
constinit volatile Phase keyshot_phase = Phase::idle;
uint32_t keyshot_old21, keyshot_old16, keyshot_old08;
StackPointer keyshot_hook_stack;

// The entries' own words: a hook runs once at a time (a call made while
// it runs goes straight on), the interrupt it came in by, where it goes on
// to, and the caller's stack while the hook's own is in use.
uint8_t keyshot_busy;
uint8_t keyshot_vector;
uint32_t keyshot_chain;
StackPointer keyshot_caller_stack;

void keyshot_hook(HookFrame *frame);
void keyshot_iret();
}

namespace {

uint8_t hook_stack[1536];

// The first segment of the video memory and the BIOS: a caller at or above
// it is the system, not the program.
constexpr uint16_t system_segment = 0xA000;

// DOS calls that a program waiting for a key may make without doing any
// work: character output, the date and time, the version, the current
// drive, process and DTA queries, the break flag, device control.
constexpr uint8_t quiet_dos_calls[] = {0x02, 0x05, 0x09, 0x19, 0x2A, 0x2C, 0x2F,
                                       0x30, 0x33, 0x44, 0x51, 0x59, 0x62};
// DOS calls on a file named at DS:DX: create, open, delete, attributes,
// start a program, find, rename, create new.
constexpr uint8_t named_file_calls[] = {0x3C, 0x3D, 0x41, 0x43,
                                        0x4B, 0x4E, 0x56, 0x5B};

template <uint8_t count>
bool is_one_of(uint8_t function, const uint8_t (&functions)[count]) {
  for (uint8_t each : functions)
    if (each == function)
      return true;
  return false;
}

uint8_t function_of(const HookFrame &frame) {
  return static_cast<uint8_t>(frame.eax >> 8);
}
uint8_t low_of(uint32_t reg) { return static_cast<uint8_t>(reg); }

// A program starts. The shell's start of the armed program begins the
// run; one that the program under test starts is a file it names. A start
// by the shell while a run is on means that its program ended unseen.
void on_program_start(HookFrame &frame, uint16_t caller_cs) {
  if (caller_cs >= system_segment) {
    if (keyshot_phase == Phase::running)
      end_run_unseen();
    if (keyshot_phase == Phase::armed)
      start_run();
  } else if (keyshot_phase == Phase::running) {
    note_file_call(0x4B, FarPtr{static_cast<uint16_t>(frame.edx), frame.ds});
  }
}

// Function 0Ch empties the keyboard buffer, then reads or tests it by the
// function in AL, which the call goes on as.
void flush_then_read(HookFrame &frame, uint16_t caller_cs);

void on_program_dos_call(HookFrame &frame, uint16_t caller_cs) {
  const uint8_t function = function_of(frame);
  switch (function) {
  case 0x00:
    end_run_if_target(0);
    return;
  case 0x4C:
  case 0x31:
    end_run_if_target(low_of(frame.eax));
    return;
  case 0x0C:
    flush_then_read(frame, caller_cs);
    return;
  case 0x0B:
    wait_point(frame, false);
    return;
  case 0x06: // input only where DL is FFh
    if (low_of(frame.edx) == 0xFF)
      wait_point(frame, false);
    return;
  case 0x01:
  case 0x07:
  case 0x08:
  case 0x0A:
    wait_point(frame, true);
    return;
  case 0x6C: // extended open: the name at DS:SI
    note_file_call(function,
                   FarPtr{static_cast<uint16_t>(frame.esi), frame.ds});
    return;
  default:
    if (is_one_of(function, named_file_calls))
      note_file_call(function,
                     FarPtr{static_cast<uint16_t>(frame.edx), frame.ds});
    else if (!is_one_of(function, quiet_dos_calls))
      note_work();
  }
}

void flush_then_read(HookFrame &frame, uint16_t caller_cs) {
  flush_keyboard();
  constexpr uint8_t reads[] = {0x01, 0x06, 0x07, 0x08, 0x0A};
  const uint8_t then = low_of(frame.eax);
  if (!is_one_of(then, reads))
    return;
  frame.eax = (frame.eax & 0xFFFF00FF) | uint32_t(then) << 8;
  on_program_dos_call(frame, caller_cs);
}

void on_dos_call(HookFrame &frame, uint16_t caller_cs) {
  if (function_of(frame) == 0x4B && low_of(frame.eax) == 0)
    on_program_start(frame, caller_cs);
  else if (keyshot_phase == Phase::running && caller_cs < system_segment) {
    note_program_call();
    on_program_dos_call(frame, caller_cs);
  }
}

void on_keyboard_call(HookFrame &frame, uint16_t caller_cs) {
  if (keyshot_phase != Phase::running || caller_cs >= system_segment)
    return;
  const uint8_t function = function_of(frame);
  if (function == 0x00 || function == 0x10)
    wait_point(frame, true);
  else if (function == 0x01 || function == 0x11)
    wait_point(frame, false);
}

// A tick, after the BIOS has counted it: a program in its own code that
// has asked for no key for too long is ended.
void on_timer_tick(HookFrame &frame, uint16_t caller_cs) {
  keyshot_chain =
      uint32_t(com_psp_segment) << 16 |
      static_cast<uint16_t>(reinterpret_cast<uintptr_t>(keyshot_iret));
  if (keyshot_phase == Phase::running && caller_cs < system_segment)
    end_if_hung(frame);
}

} // namespace

uint32_t keyshot_hook_stack_top() {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(hook_stack)) +
         sizeof hook_stack;
}

// On the hook's stack, DS = ES = the resident segment: the caller's stack
// holds the entry's return word, then the interrupt's IP, CS and flags.
extern "C" void keyshot_hook(HookFrame *frame) {
  const uint16_t caller_cs =
      far_word(FarPtr{static_cast<uint16_t>(keyshot_caller_stack.offset + 4),
                      keyshot_caller_stack.segment});
  if (keyshot_vector == 0x21) {
    keyshot_chain = keyshot_old21;
    on_dos_call(*frame, caller_cs);
  } else if (keyshot_vector == 0x16) {
    keyshot_chain = keyshot_old16;
    on_keyboard_call(*frame, caller_cs);
  } else {
    on_timer_tick(*frame, caller_cs);
  }
}

// The entries: plain 16-bit code, between the compiler's own. A call that
// comes while a hook runs jumps straight to the old vector (the timer's
// entry calls the old vector first, and returns). Otherwise the
// caller's SS:ESP is kept, the hook's stack loaded, every register saved
// there as a HookFrame, and the hook called; then the registers (as the
// hook left them) and the caller's stack come back and the call goes on to
// keyshot_chain. Interrupts stay as the caller's INT left them: off.
asm(R"(
    .section .text.keyshot_hooks, "ax", @progbits
    .code16
    .globl keyshot_hook21
keyshot_hook21:
    cmpb $0, %cs:keyshot_busy
    jne 1f
    movb $0x21, %cs:keyshot_vector
    callw keyshot_enter
    ljmpw *%cs:keyshot_chain
1:  ljmpw *%cs:keyshot_old21

    .globl keyshot_hook16
keyshot_hook16:
    cmpb $0, %cs:keyshot_busy
    jne 1f
    movb $0x16, %cs:keyshot_vector
    callw keyshot_enter
    ljmpw *%cs:keyshot_chain
1:  ljmpw *%cs:keyshot_old16

    .globl keyshot_hook08
keyshot_hook08:
    pushfw
    lcallw *%cs:keyshot_old08
    cmpb $0, %cs:keyshot_busy
    jne 1f
    movb $0x08, %cs:keyshot_vector
    callw keyshot_enter
    ljmpw *%cs:keyshot_chain
    .globl keyshot_iret
keyshot_iret:
1:  iretw

keyshot_enter:
    movb $1, %cs:keyshot_busy
    movl %esp, %cs:keyshot_caller_stack
    movw %ss, %cs:keyshot_caller_stack+4
    lss %cs:keyshot_hook_stack, %esp
    pushal
    pushw %ds
    pushw %es
    pushw %fs
    pushw %gs
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %es
    cld
    movl %esp, %eax
    pushl %eax
    calll keyshot_hook
    addl $4, %esp
    popw %gs
    popw %fs
    popw %es
    popw %ds
    popal
    lss %cs:keyshot_caller_stack, %esp
    movb $0, %cs:keyshot_busy
    retw
    .code16gcc
    .previous
)");
