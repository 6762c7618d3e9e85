#include "platform/emulated_pc/video_bios.h"

#include "platform/emulated_pc/host_io.h"

#include <string.h>

namespace {

constexpr int row_bytes = screen_columns * 2;

FarPtr cell(uint16_t segment, int column, int row) {
  return FarPtr{uint16_t((row * screen_columns + column) * 2), segment};
}

uint8_t at_most(uint8_t value, uint8_t limit) {
  return value > limit ? limit : value;
}

// A name window is a few cells wide and scrolls once per symbol: its rows
// are moved and blanked sixteen bytes at a time, the last piece ending at
// the row's end (over bytes already done, which it leaves as they are),
// with no call for each row. A width is an even number of bytes.
void move_row(uint8_t *to, const uint8_t *from, uint16_t width) {
  if (width < 16) {
    for (uint16_t i = 0; i < width; i += 2)
      memcpy(to + i, from + i, 2);
    return;
  }
  for (int i = 0; i + 16 < width; i += 16)
    memcpy(to + i, from + i, 16);
  memcpy(to + width - 16, from + width - 16, 16);
}

void blank_row(uint8_t *line, uint16_t width, uint8_t attribute) {
  // Four blank cells in one value, made in registers: bytes stored one by
  // one and read back as one value would wait for each other.
  const uint8_t blank[2] = {0x20, attribute};
  uint16_t cell;
  memcpy(&cell, blank, 2);
  const uint64_t cells = cell * 0x0001000100010001ull;
  if (width < 8) {
    for (uint16_t i = 0; i < width; i += 2)
      memcpy(line + i, &cells, 2);
    return;
  }
  for (int i = 0; i + 8 < width; i += 8)
    memcpy(line + i, &cells, 8);
  memcpy(line + width - 8, &cells, 8);
}

} // namespace

void scroll_up(PcMemory &memory, uint16_t segment, uint8_t lines,
               uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
               uint8_t right) {
  bottom = at_most(bottom, screen_rows - 1);
  right = at_most(right, screen_columns - 1);
  if (top > bottom || left > right)
    return;
  const int height = bottom - top + 1;
  const int shift = lines == 0 || lines >= height ? height : lines;
  const uint16_t width = uint16_t((right - left + 1) * 2);
  // The window's cells from its top left corner to its bottom right one,
  // worked on where they lie: a row is filled from one below it that has
  // not been changed yet. Were they to wrap, on a copy.
  const FarPtr corner = cell(segment, left, top);
  const uint16_t span = uint16_t((height - 1) * row_bytes + width);
  uint8_t copy[screen_bytes];
  uint8_t *cells = memory.run_at(corner, span);
  if (!cells)
    memory.copy_from(corner, cells = copy, span);
  uint8_t *line = cells;
  // Rows lie apart: a row's copy never overlaps the one it comes from.
  for (int row = shift; row < height; ++row, line += row_bytes)
    move_row(line, line + shift * row_bytes, width);
  for (int row = 0; row < shift; ++row, line += row_bytes)
    blank_row(line, width, attribute);
  if (cells == copy)
    memory.copy_to(corner, copy, span);
}

void read_screen(const PcMemory &memory, uint16_t segment, uint8_t *cells) {
  memory.copy_from(FarPtr{0, segment}, cells, screen_bytes);
}
