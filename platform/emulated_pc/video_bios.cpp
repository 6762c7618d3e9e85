#include "platform/emulated_pc/video_bios.h"

#include "platform/emulated_pc/host_io.h"

namespace {

FarPtr cell(uint16_t segment, int column, int row) {
  return FarPtr{uint16_t((row * screen_columns + column) * 2), segment};
}

uint8_t at_most(uint8_t value, uint8_t limit) {
  return value > limit ? limit : value;
}

} // namespace

void scroll_up(PcMemory &memory, uint16_t segment, uint8_t lines,
               uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
               uint8_t right) {
  bottom = at_most(bottom, screen_rows - 1);
  right = at_most(right, screen_columns - 1);
  if (top > bottom || left > right)
    return;
  int height = bottom - top + 1;
  int shift = lines == 0 || lines >= height ? height : lines;
  // A row at a time: each row's cells lie end to end, and a row is filled
  // from one below it that has not been changed yet.
  const uint16_t row_bytes = uint16_t((right - left + 1) * 2);
  uint8_t row_cells[screen_columns * 2];
  for (int column = 0; column < right - left + 1; ++column) {
    row_cells[column * 2] = 0x20;
    row_cells[column * 2 + 1] = attribute;
  }
  const uint8_t *blank = row_cells;
  uint8_t moved[screen_columns * 2];
  for (int row = top; row <= bottom; ++row) {
    int from = row + shift;
    if (from <= bottom) {
      memory.copy_from(cell(segment, left, from), moved, row_bytes);
      memory.copy_to(cell(segment, left, row), moved, row_bytes);
    } else {
      memory.copy_to(cell(segment, left, row), blank, row_bytes);
    }
  }
}

void read_screen(const PcMemory &memory, uint16_t segment, uint8_t *cells) {
  memory.copy_from(FarPtr{0, segment}, cells, screen_bytes);
}
