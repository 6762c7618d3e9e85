// The machine half of the PC interface: far memory through FS, the video
// BIOS, the timer and speaker ports, and the tone's busy wait.
#include "platform/real_dos/dos_pc.h"
#include "platform/real_dos/interrupts.h"

namespace {

// FS is the one segment register the compiler never uses, so far memory is
// reached through it without saving anything.
void load_fs(uint16_t segment) {
  asm volatile("movw %0, %%fs" : : "r"(segment) : "memory");
}

// The offset is widened only after it has wrapped to 16 bits, so that no
// address leaves the segment.
uint8_t fs_byte(uint16_t offset) {
  uint8_t value;
  asm volatile("movb %%fs:(%1), %0"
               : "=q"(value)
               : "r"(static_cast<uint32_t>(offset))
               : "memory");
  return value;
}

void set_fs_byte(uint16_t offset, uint8_t value) {
  asm volatile("movb %0, %%fs:(%1)"
               :
               : "q"(value), "r"(static_cast<uint32_t>(offset))
               : "memory");
}

} // namespace

uint8_t DosPc::peek(FarPtr at) {
  load_fs(at.segment);
  return fs_byte(at.offset);
}

void DosPc::poke(FarPtr at, uint8_t value) {
  load_fs(at.segment);
  set_fs_byte(at.offset, value);
}

bool DosPc::same_bytes(FarPtr at, const uint8_t *data, uint16_t bytes) {
  load_fs(at.segment);
  for (uint16_t i = 0; i < bytes; ++i)
    if (fs_byte(uint16_t(at.offset + i)) != data[i])
      return false;
  return true;
}

namespace {

// A copy that stays inside its segment goes with one string instruction;
// one whose offsets wrap goes byte by byte, as the offset register wraps.
bool wraps(uint16_t offset, uint16_t bytes) {
  return static_cast<uint32_t>(offset) + bytes > 0x10000;
}

} // namespace

void DosPc::copy_from(FarPtr src, uint8_t *dest, uint16_t bytes) {
  if (!wraps(src.offset, bytes)) {
    uint32_t from = src.offset;
    uint32_t to = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(dest));
    uint32_t count = bytes;
    asm volatile("pushw %%ds\n\t"
                 "movw %w3, %%ds\n\t"
                 "rep movsb (%%esi), %%es:(%%edi)\n\t"
                 "popw %%ds"
                 : "+S"(from), "+D"(to), "+c"(count)
                 : "r"(src.segment)
                 : "memory");
    return;
  }
  load_fs(src.segment);
  for (uint16_t i = 0; i < bytes; ++i)
    dest[i] = fs_byte(static_cast<uint16_t>(src.offset + i));
}

void DosPc::copy_to(FarPtr dest, const uint8_t *src, uint16_t bytes) {
  if (!wraps(dest.offset, bytes)) {
    uint32_t from = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(src));
    uint32_t to = dest.offset;
    uint32_t count = bytes;
    asm volatile("pushw %%es\n\t"
                 "movw %w3, %%es\n\t"
                 "rep movsb (%%esi), %%es:(%%edi)\n\t"
                 "popw %%es"
                 : "+S"(from), "+D"(to), "+c"(count)
                 : "r"(dest.segment)
                 : "memory");
    return;
  }
  load_fs(dest.segment);
  for (uint16_t i = 0; i < bytes; ++i)
    set_fs_byte(static_cast<uint16_t>(dest.offset + i), src[i]);
}

uint8_t DosPc::bios_video_mode() {
  Registers r{0x0F00, 0, 0, 0};
  video_bios_call(r);
  return low_byte(r.ax);
}

void DosPc::bios_cursor_shape(uint8_t start, uint8_t end) {
  Registers r{0x0100, 0, word_of(start, end), 0};
  video_bios_call(r);
}

void DosPc::bios_cursor_position(uint8_t page, uint8_t row, uint8_t column) {
  Registers r{0x0200, word_of(page, 0), 0, word_of(row, column)};
  video_bios_call(r);
}

void DosPc::bios_scroll_up(uint8_t lines, uint8_t attribute, uint8_t top,
                           uint8_t left, uint8_t bottom, uint8_t right) {
  Registers r{word_of(0x06, lines), word_of(attribute, 0), word_of(top, left),
              word_of(bottom, right)};
  video_bios_call(r);
}

void DosPc::port_out(uint8_t port, uint8_t value) {
  asm volatile("outb %0, %1"
               :
               : "a"(value), "d"(static_cast<uint16_t>(port))
               : "memory");
}

uint8_t DosPc::port_in(uint8_t port) {
  uint8_t value;
  asm volatile("inb %1, %0"
               : "=a"(value)
               : "d"(static_cast<uint16_t>(port))
               : "memory");
  return value;
}

// Each pass loads a 16-bit counter with FFFFh and decrements it while it
// reads as a signed number above zero: FFFEh is minus 2, so one decrement
// ends the pass. The length of a tone is the processor's speed.
void DosPc::busy_wait(uint16_t passes) {
  asm volatile("testw %0, %0\n\t"
               "jz 3f\n"
               "1:\n\t"
               "movw $0xFFFF, %%ax\n"
               "2:\n\t"
               "decw %%ax\n\t"
               "jg 2b\n\t"
               "decw %0\n\t"
               "jnz 1b\n"
               "3:"
               : "+c"(passes)
               :
               : "ax", "cc");
}
