// The software interrupts of the DOS build, with the registers they take
// and give back. Only what the services of this folder need.
#pragma once

#include <stdint.h>

struct Registers {
  uint16_t ax;
  uint16_t bx;
  uint16_t cx;
  uint16_t dx;
};

inline uint8_t low_byte(uint16_t word) { return static_cast<uint8_t>(word); }
inline uint8_t high_byte(uint16_t word) {
  return static_cast<uint8_t>(word >> 8);
}
inline uint16_t word_of(uint8_t high, uint8_t low) {
  return static_cast<uint16_t>(high << 8 | low);
}

// The program's own segment, CS = DS = ES = SS of a .COM.
uint16_t own_segment();

// Interrupt 21h with DS and ES as given; the result is the carry flag,
// DOS's failure flag.
bool dos_call(Registers &registers, uint16_t ds, uint16_t es);
inline bool dos_call(Registers &registers) {
  return dos_call(registers, own_segment(), own_segment());
}

// Interrupt 10h. Some BIOSes do not keep BP, SI, DI or DS across a scroll,
// so all of them are saved around the call.
void video_bios_call(Registers &registers);
