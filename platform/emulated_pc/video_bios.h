// The video BIOS services over text video memory: 80 x 25 cells of
// character and attribute at B800h, or at B000h in the monochrome mode 7.
#pragma once

#include <stdint.h>

#include "platform/emulated_pc/memory.h"

constexpr uint8_t screen_columns = 80;
constexpr uint8_t screen_rows = 25;

inline uint16_t displayed_segment(uint8_t video_mode) {
  return video_mode == 7 ? mono_video_bank : colour_video_bank;
}

// Function 06h: moves the window's rows up by `lines`, filling the rows
// that come in with blanks in `attribute`; 0 lines, or as many as the
// window holds, clears it. Corners beyond the screen are taken at its edge.
void scroll_up(PcMemory &memory, uint16_t segment, uint8_t lines,
               uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
               uint8_t right);

// The 4,000 bytes of the screen at `segment`.
void read_screen(const PcMemory &memory, uint16_t segment, uint8_t *cells);
