#include "platform/emulated_pc/memory.h"

#include <cstring>
#include <new>

// Zeroed by calloc: the system hands out zero pages as they are first
// touched, so a run pays only for the memory it uses.
PcMemory::PcMemory()
    : bytes_(static_cast<uint8_t *>(std::calloc(memory_bytes, 1))) {
  if (!bytes_)
    throw std::bad_alloc();
  // Both text video banks start as blanks in light grey on black.
  for (uint16_t segment : {mono_video_bank, colour_video_bank}) {
    uint32_t base = uint32_t(segment) * 16;
    for (uint32_t i = 0; i < video_bank_bytes; i += 2) {
      bytes_[base + i] = 0x20;
      bytes_[base + i + 1] = 0x07;
    }
  }
}

namespace {

// A page of either text video bank at power-on: blanks in light grey on
// black.
struct BlankVideoPage {
  uint8_t bytes[4096];
  constexpr BlankVideoPage() : bytes() {
    for (size_t i = 0; i < sizeof bytes; i += 2) {
      bytes[i] = 0x20;
      bytes[i + 1] = 0x07;
    }
  }
};
constexpr BlankVideoPage blank_video_page;

} // namespace

void PcMemory::power_on_page(uint32_t page) {
  static_assert(sizeof blank_video_page.bytes == page_bytes);
  uint8_t *bytes = &bytes_[page * page_bytes];
  const uint32_t start = page * page_bytes;
  const uint32_t video_start = uint32_t(mono_video_bank) * 16;
  const uint32_t video_end =
      uint32_t(colour_video_bank) * 16 + video_bank_bytes;
  if (start < video_start || start >= video_end)
    std::memset(bytes, 0, page_bytes);
  else
    std::memcpy(bytes, blank_video_page.bytes, page_bytes);
}

void PcMemory::power_on() {
  // The marks are looked at eight at a time: a run writes few pages of
  // the megabyte.
  constexpr uint32_t pages = memory_bytes / page_bytes;
  static_assert(sizeof(bool) == 1 && pages % 8 == 0);
  for (uint32_t eight = 0; eight < pages; eight += 8) {
    uint64_t any = 0;
    std::memcpy(&any, &written_[eight], sizeof any);
    if (any == 0)
      continue;
    for (uint32_t page = eight; page < eight + 8; ++page)
      if (written_[page]) {
        power_on_page(page);
        written_[page] = false;
      }
  }
}

uint16_t PcMemory::peek_word(FarPtr at) const {
  return uint16_t(peek(at) | peek(far_add(at, 1)) << 8);
}

void PcMemory::poke_word(FarPtr at, uint16_t value) {
  poke(at, uint8_t(value));
  poke(far_add(at, 1), uint8_t(value >> 8));
}

void PcMemory::copy_from_wrapping(FarPtr src, uint8_t *dest,
                                  uint16_t bytes) const {
  for (uint16_t i = 0; i < bytes; ++i)
    dest[i] = peek(far_add(src, i));
}

void PcMemory::copy_to_wrapping(FarPtr dest, const uint8_t *src,
                                uint16_t bytes) {
  for (uint16_t i = 0; i < bytes; ++i)
    poke(far_add(dest, i), src[i]);
}

uint8_t *PcMemory::run_at(FarPtr at, uint16_t bytes) {
  if (!in_one_run(at, bytes))
    return nullptr;
  // Bytes worked on in place may be written.
  if (bytes != 0)
    written(linear_address(at), bytes);
  return &bytes_[linear_address(at)];
}

uint8_t *PcMemory::paragraphs_in_place(uint16_t segment, uint16_t count) {
  const uint32_t linear = uint32_t(segment) * 16;
  const uint32_t bytes = uint32_t(count) * 16;
  constexpr uint32_t banks_start = uint32_t(mono_video_bank) * 16;
  constexpr uint32_t banks_end = banks_start + 2 * video_bank_bytes;
  if (linear + bytes > memory_bytes ||
      (linear < banks_end && linear + bytes > banks_start))
    return nullptr;
  // Paragraphs worked on in place may be written.
  if (bytes != 0)
    written(linear, bytes);
  return &bytes_[linear];
}

FarPtr PcMemory::put_text(FarPtr dest, const char *text) {
  do {
    poke(dest, uint8_t(*text));
    dest = far_add(dest, 1);
  } while (*text++ != '\0');
  return dest;
}
