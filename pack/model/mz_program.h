// An MZ program as its file holds it: the header's fields, the relocation
// table and where the load image lies. Every count and position comes from
// the file, so each is checked against the file's size before it is used.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <stdexcept>
#include <vector>

// A place in the load image as an MZ relocation, a far pointer or an
// overlay's relocation unit stores it: offset, then segment.
struct SegOff {
  uint16_t offset;
  uint16_t segment;
  uint32_t linear() const { return uint32_t(segment) * 16u + offset; }
};

// Header offsets of the fields that packing reads or changes.
namespace mz {
constexpr size_t last_page_bytes = 0x02;
constexpr size_t page_count = 0x04;
constexpr size_t relocation_count = 0x06;
constexpr size_t header_paragraphs = 0x08;
constexpr size_t min_extra = 0x0A;
constexpr size_t initial_ss = 0x0E;
constexpr size_t initial_ip = 0x14;
constexpr size_t initial_cs = 0x16;
constexpr size_t relocation_offset = 0x18;
constexpr size_t fixed_bytes = 0x1C; // the fields above and the rest
constexpr uint32_t page_bytes = 512;
} // namespace mz

struct MzProgram {
  uint16_t min_extra = 0;
  uint16_t initial_ss = 0;
  uint16_t initial_cs = 0;
  uint16_t initial_ip = 0;
  uint32_t relocation_table = 0; // file offset of the relocation table
  uint32_t image_start = 0;      // file offset: the header's size
  uint32_t image_size = 0;       // bytes of the load image
  std::vector<SegOff> relocations;

  uint32_t image_end() const { return image_start + image_size; }
  // Paragraphs that the load image takes in memory.
  uint32_t image_paragraphs() const { return (image_size + 15) / 16; }
};

// The header read and checked; refuses what is not an MZ program, and a
// file that ends before the image its header declares.
MzProgram read_mz(const std::vector<uint8_t> &file);

// The pages and last-page bytes of a file image of `bytes` bytes.
void set_image_bytes(std::vector<uint8_t> &file, uint32_t bytes);

// True when `count` bytes from `at` lie inside `size`, in a form that
// cannot overflow.
inline bool inside(size_t size, size_t at, size_t count) {
  return at <= size && count <= size - at;
}

// A word of the file; refused as truncated where the file ends first.
uint16_t word_of(const std::vector<uint8_t> &bytes, size_t at);
inline void set_word(std::vector<uint8_t> &bytes, size_t at, uint16_t value) {
  if (!inside(bytes.size(), at, 2))
    throw std::out_of_range("a word past the bytes written");
  bytes[at] = static_cast<uint8_t>(value);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}
