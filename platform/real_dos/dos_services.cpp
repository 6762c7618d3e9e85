// The DOS half of the PC interface: each function of interrupt 21h that the
// program calls, with its registers.
#include "platform/real_dos/dos_pc.h"
#include "platform/real_dos/interrupts.h"
#include "platform/real_dos/startup.h"

namespace {

// The offset of the program's own data in DS: addresses are below 10000h.
uint16_t near_offset(const void *data) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(data));
}

} // namespace

DosVersion DosPc::dos_version() {
  Registers r{0x3000, 0, 0, 0};
  dos_call(r);
  // DOS puts the major number in AL and the minor in AH: version 3.30 comes back as AX = 1E03h.
  return DosVersion{low_byte(r.ax), high_byte(r.ax)};
}

void DosPc::dos_resize(uint16_t segment, uint16_t paragraphs) {
  Registers r{0x4A00, paragraphs, 0, 0};
  // ES names the block to resize, while DS stays the program's own.
  dos_call(r, own_segment(), segment); // the result is not needed
}

bool DosPc::dos_alloc(uint16_t paragraphs, uint16_t &segment) {
  Registers r{0x4800, paragraphs, 0, 0};
  if (dos_call(r))
    return false;
  // AX is a segment only when carry is clear; after a failure it holds an error code.
  segment = r.ax;
  return true;
}

bool DosPc::dos_open(const char *path, uint8_t mode, uint16_t &handle) {
  // The function goes in AH and the mode in AL, so mode 0 gives 3D00h. The path must lie in the
  // program's own segment and end in a zero.
  Registers r{word_of(0x3D, mode), 0, 0, near_offset(path)};
  if (dos_call(r))
    return false;
  handle = r.ax;
  return true;
}

bool DosPc::dos_close(uint16_t handle) {
  Registers r{0x3E00, handle, 0, 0};
  return !dos_call(r);
}

bool DosPc::dos_read(uint16_t handle, uint16_t count, uint8_t *dest,
                     uint16_t &delivered) {
  return dos_read_far(handle, count, FarPtr{near_offset(dest), own_segment()},
                      delivered);
}

bool DosPc::dos_read_far(uint16_t handle, uint16_t count, FarPtr dest,
                         uint16_t &delivered) {
  Registers r{0x3F00, handle, count, dest.offset};
  // DOS writes to DS:DX, so DS becomes the destination's segment for the length of the call.
  if (dos_call(r, dest.segment, own_segment()))
    return false;
  // Reaching the end of the file is no failure: delivered is then below count, or 0.
  delivered = r.ax;
  return true;
}

bool DosPc::dos_seek(uint16_t handle, uint32_t offset) {
  // CX takes the high word and DX the low: offset 12345h gives CX = 1, DX = 2345h. AL = 0 counts
  // from the file's start.
  Registers r{0x4200, handle, static_cast<uint16_t>(offset >> 16),
              static_cast<uint16_t>(offset)};
  return !dos_call(r);
}

bool DosPc::dos_filetime(uint16_t handle, uint16_t &date, uint16_t &time) {
  Registers r{0x5700, handle, 0, 0};
  if (dos_call(r))
    return false;
  // DOS returns the time in CX and the date in DX, the reverse of the parameters' order.
  time = r.cx;
  date = r.dx;
  return true;
}

bool DosPc::dos_country(uint8_t *buffer) {
  Registers r{0x3800, 0, 0, near_offset(buffer)};
  return !dos_call(r);
}

void DosPc::dos_exit(uint8_t return_code) { com_exit(return_code); }

uint16_t DosPc::psp_segment() { return com_psp_segment; }

uint16_t DosPc::stack_top_paragraph() { return com_stack_top_paragraph(); }
