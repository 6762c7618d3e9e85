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
  for (int row = top; row <= bottom; ++row) {
    int from = row + shift;
    for (int column = left; column <= right; ++column) {
      FarPtr to = cell(segment, column, row);
      if (from <= bottom) {
        FarPtr src = cell(segment, column, from);
        memory.poke(to, memory.peek(src));
        memory.poke(far_add(to, 1), memory.peek(far_add(src, 1)));
      } else {
        memory.poke(to, 0x20);
        memory.poke(far_add(to, 1), attribute);
      }
    }
  }
}

void read_screen(const PcMemory &memory, uint16_t segment, uint8_t *cells) {
  memory.copy_from(FarPtr{0, segment}, cells, screen_bytes);
}
