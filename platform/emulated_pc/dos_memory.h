// DOS memory blocks (function 48h) from the one free region that follows
// the program's own block. Each block costs one paragraph of header ahead of
// it, as a DOS memory control block does; nothing is ever freed.
#pragma once

#include <stdint.h>

class DosArena {
public:
  // `first_header` is the paragraph of the free region's header,
  // `free_paragraphs` the room behind it.
  DosArena(uint16_t first_header, uint16_t free_paragraphs)
      : header_(first_header), free_(free_paragraphs) {}

  bool allocate(uint16_t paragraphs, uint16_t &segment);
  uint16_t free_paragraphs() const { return free_; }

private:
  uint16_t header_;
  uint16_t free_;
};
