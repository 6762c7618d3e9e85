#include "platform/emulated_pc/dos_memory.h"

bool DosArena::allocate(uint16_t paragraphs, uint16_t &segment) {
  if (paragraphs > free_)
    return false;
  segment = uint16_t(header_ + 1);
  // What stays free needs a header of its own; a request that takes the
  // whole region leaves nothing to split off.
  uint16_t left = uint16_t(free_ - paragraphs);
  free_ = left == 0 ? 0 : uint16_t(left - 1);
  header_ = uint16_t(header_ + 1 + paragraphs);
  return true;
}
