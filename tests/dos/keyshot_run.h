// The steps of KEYSHOT.COM's run: what the hooks of keyshot_hooks.cpp call
// on the program's behalf. Each runs on the hooks' stack with interrupts
// off.
#pragma once

#include <stdint.h>

#include "program/pc.h"

// The registers of the interrupted call as the entry saved them (PUSHAD,
// then DS, ES, FS, GS); the hook may change them before the call goes on.
struct HookFrame {
  uint16_t gs, fs, es, ds;
  uint32_t edi, esi, ebp, esp, ebx, edx, ecx, eax;
};

// Where the interrupted call goes on: the old vector of the interrupt it
// came by, unless a step sends it elsewhere.
extern "C" uint32_t keyshot_chain;

uint16_t far_word(FarPtr at);

// The shell starts the armed program: the run begins.
void start_run();
// A call of the program's own (not the system's) while the run is on.
void note_program_call();
// A DOS call that does work: the screen is not settled yet.
void note_work();
// A DOS call on the file named at `name`: work, and a line of BASE.LOG.
void note_file_call(uint8_t function, FarPtr name);
// The program asks for a key, waiting for it or not. Where the buffer is
// empty and the screen has settled, its screen is saved and the next
// step's keys pushed, or the program ended after the last step; a waiting
// request waits here until then.
void wait_point(HookFrame &frame, bool waits);
// After a timer tick in the program's own code: a program that has asked
// for no key for the script's limit is ended.
void end_if_hung(HookFrame &frame);
// The BIOS keyboard buffer emptied.
void flush_keyboard();
// The program of the run ends with `return_code`, unless it is a program
// that it started.
void end_run_if_target(uint8_t return_code);
// The run's program has ended without a call that the hooks see (as
// interrupt 20h ends a .COM program).
void end_run_unseen();
