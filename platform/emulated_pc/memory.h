// The real-mode address space: 1 MiB, addressed as segment x 16 + offset.
// A linear address beyond FFFFFh wraps to the bottom, as on a PC without
// the A20 line; an offset that runs past FFFFh wraps inside its segment.
#pragma once

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <memory>

#include "program/pc.h"

constexpr uint32_t memory_bytes = 0x100000;
constexpr uint16_t colour_video_bank = 0xB800;
constexpr uint16_t mono_video_bank = 0xB000;
constexpr uint32_t video_bank_bytes = 0x8000;

inline uint32_t linear_address(FarPtr at) {
  return (uint32_t(at.segment) * 16 + at.offset) % memory_bytes;
}

// True when a write of `bytes` from `at` may land in the text video banks
// (B0000h to BFFFFh): one that wraps is taken to.
inline bool reaches_video_memory(FarPtr at, uint16_t bytes) {
  constexpr uint32_t banks_start = uint32_t(mono_video_bank) * 16;
  constexpr uint32_t banks_end = banks_start + 2 * video_bank_bytes;
  const uint32_t linear = linear_address(at);
  if (uint32_t(at.offset) + bytes > 0x10000 || linear + bytes > memory_bytes)
    return true;
  return linear < banks_end && linear + bytes > banks_start;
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
  // A copy that lies end to end is one memcpy, here where the program's
  // many small copies (an entry, a name) reach it without a call.
  void copy_from(FarPtr src, uint8_t *dest, uint16_t bytes) const {
    if (in_one_run(src, bytes))
      memcpy(dest, &bytes_[linear_address(src)], bytes);
    else
      copy_from_wrapping(src, dest, bytes);
  }
  void copy_to(FarPtr dest, const uint8_t *src, uint16_t bytes) {
    if (in_one_run(dest, bytes) && bytes != 0) {
      const uint32_t linear = linear_address(dest);
      written(linear, bytes);
      memcpy(&bytes_[linear], src, bytes);
    } else {
      copy_to_wrapping(dest, src, bytes);
    }
  }
  bool same_bytes(FarPtr at, const uint8_t *data, uint16_t bytes) const {
    if (in_one_run(at, bytes))
      return memcmp(&bytes_[linear_address(at)], data, bytes) == 0;
    for (uint16_t i = 0; i < bytes; ++i)
      if (peek(far_add(at, i)) != data[i])
        return false;
    return true;
  }
  // The bytes from `at` on, to be worked on in place, where `bytes` of them
  // lie end to end; null where they wrap.
  uint8_t *run_at(FarPtr at, uint16_t bytes);
  // The `count` paragraphs from `segment` on, to be worked on in place,
  // where they lie below 1 MiB and outside the video memory; null
  // elsewhere.
  uint8_t *paragraphs_in_place(uint16_t segment, uint16_t count);
  // Zero-terminated text written from `dest` on; returns the position just
  // past its NUL.
  FarPtr put_text(FarPtr dest, const char *text);

  // Every byte as it was at power-on: only the pages written since are
  // put back, so a PC that runs one program after another need not clear
  // its whole megabyte for each.
  void power_on();

private:
  static constexpr uint32_t page_bytes = 4096;
  // True when the bytes from `at` lie end to end in the address space: the
  // offset does not wrap inside the segment, nor the address at 1 MiB.
  static bool in_one_run(FarPtr at, uint16_t bytes) {
    return uint32_t(at.offset) + bytes <= 0x10000 &&
           linear_address(at) + bytes <= memory_bytes;
  }
  void copy_from_wrapping(FarPtr src, uint8_t *dest, uint16_t bytes) const;
  void copy_to_wrapping(FarPtr dest, const uint8_t *src, uint16_t bytes);
  // Most writes are a few bytes, in one page or across two.
  void written(uint32_t linear, uint32_t bytes) {
    const uint32_t first = linear / page_bytes;
    const uint32_t last = (linear + bytes - 1) / page_bytes;
    written_[first] = true;
    written_[last] = true;
    for (uint32_t page = first + 1; page < last; ++page)
      written_[page] = true;
  }
  // The bytes of a page as at power-on.
  void power_on_page(uint32_t page);

  bool written_[memory_bytes / page_bytes] = {};
  struct Release {
    void operator()(uint8_t *bytes) const { std::free(bytes); }
  };
  std::unique_ptr<uint8_t[], Release> bytes_;
};
