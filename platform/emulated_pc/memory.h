// The real-mode address space: 1 MiB, addressed as segment x 16 + offset.
// A linear address beyond FFFFFh wraps to the bottom, as on a PC without
// the A20 line; an offset that runs past FFFFh wraps inside its segment.
#pragma once

#include <stdint.h>
#include <stdlib.h>

#include <memory>

#include "program/pc.h"

constexpr uint32_t memory_bytes = 0x100000;
constexpr uint16_t colour_video_bank = 0xB800;
constexpr uint16_t mono_video_bank = 0xB000;
constexpr uint32_t video_bank_bytes = 0x8000;

inline uint32_t linear_address(FarPtr at) {
  return (uint32_t(at.segment) * 16 + at.offset) % memory_bytes;
}

class PcMemory {
public:
  PcMemory();

  uint8_t peek(FarPtr at) const { return bytes_[linear_address(at)]; }
  void poke(FarPtr at, uint8_t value) {
    const uint32_t linear = linear_address(at);
    written_[linear / page_bytes] = true;
    bytes_[linear] = value;
  }
  uint16_t peek_word(FarPtr at) const;
  void poke_word(FarPtr at, uint16_t value);
  void copy_from(FarPtr src, uint8_t *dest, uint16_t bytes) const;
  void copy_to(FarPtr dest, const uint8_t *src, uint16_t bytes);
  // The bytes from `at` on, to be worked on in place, where `bytes` of them
  // lie end to end; null where they wrap.
  uint8_t *run_at(FarPtr at, uint16_t bytes);
  // Zero-terminated text written from `dest` on; returns the position just
  // past its NUL.
  FarPtr put_text(FarPtr dest, const char *text);

  // Every byte as it was at power-on: only the pages written since are
  // put back, so a PC that runs one program after another need not clear
  // its whole megabyte for each.
  void power_on();

private:
  static constexpr uint32_t page_bytes = 4096;
  void written(uint32_t linear, uint32_t bytes);
  // The bytes of a page as at power-on.
  void power_on_page(uint32_t page);

  bool written_[memory_bytes / page_bytes] = {};
  struct Release {
    void operator()(uint8_t *bytes) const { std::free(bytes); }
  };
  std::unique_ptr<uint8_t[], Release> bytes_;
};
