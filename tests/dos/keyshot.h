// KEYSHOT.COM, the side-by-side check's resident helper: it saves the text
// screen of a program run under DOSBox once the screen has settled, pushes
// the next step of its script into the BIOS keyboard buffer, and so on to
// the script's end. The first run installs it; each later run with a
// script arms the resident copy for the next program started.
//
//   KEYSHOT                     installs it, nothing armed
//   KEYSHOT BASE SCRIPT         arms it: the next program's screens go to
//                               BASE.00, BASE.01, ..., how the program
//                               ended to BASE.END, and the files it named
//                               in DOS calls to BASE.LOG
//
// The program under test asks for keys through DOS (functions 01h, 06h,
// 07h, 08h, 0Ah, 0Bh, 0Ch) or the keyboard BIOS (interrupt 16h); each such
// request with an empty keyboard buffer is a moment when it waits for the
// user. There the screen (the 4,000 bytes of a text mode, the 16 KiB of a
// CGA graphics mode) is compared with the one seen before: once it has
// stayed the same, with no other DOS call between, for the script's settle
// ticks, it is saved and the next step's keys are pushed. After the last
// step's screen the program is ended with return code 240 (the vectors it
// set are put back first); a program that ends by itself gets its last
// screen saved as BASE.EX. A program that asks for no key for the script's
// limit of ticks is taken as hung: its screen is saved and it is ended with
// return code 241, from the timer's interrupt.
#pragma once

#include <stdint.h>

#include "tests/dos/key_script.h"

inline constexpr uint8_t keyshot_forced_exit = 240;
inline constexpr uint8_t keyshot_hung_exit = 241;
inline constexpr uint16_t keyshot_base_bytes = 64;

// What an arming run hands the resident copy, whole.
struct Arming {
  KeyScript script;
  char base[keyshot_base_bytes] = {}; // a DOS path without its extension
};

enum class Phase : uint8_t {
  idle,    // nothing to do
  armed,   // waiting for the next program to start
  running, // the program of the script runs
};

extern "C" {
// Both copies hold these at the same offsets, since they are the same
// image: the arming copy finds the resident one by the signature at the
// segment that interrupt 21h points to.
extern const char keyshot_signature[8];
extern Arming keyshot_arming;
extern volatile Phase keyshot_phase;

// The entries of the three interrupts and the vectors they pass calls on
// to: DOS, the keyboard BIOS, and the timer, which watches for a program
// that stops asking for keys.
void keyshot_hook21();
void keyshot_hook16();
void keyshot_hook08();
extern uint32_t keyshot_old21, keyshot_old16, keyshot_old08;
// The hooks' own stack, SS:ESP as LSS loads them.
struct [[gnu::packed]] StackPointer {
  uint32_t offset;
  uint16_t segment;
};
extern StackPointer keyshot_hook_stack;
}

// Where the hooks' stack starts, below which it grows.
uint32_t keyshot_hook_stack_top();
