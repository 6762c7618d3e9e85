// The PC as the program sees it: DOS (interrupt 21h), the video BIOS
// (interrupt 10h), real-mode memory, the timer and speaker ports, and the
// busy wait. Nothing else reaches the program. The host build implements it
// as an emulated PC over the host's files, terminal and sound; the DOS build
// implements it with the real services.
//
// This header is shared by both builds, so it includes nothing but the
// freestanding <stdint.h>.
#pragma once

#include <stdint.h>

// A real-mode far pointer, laid out as it is stored: offset, then segment.
struct FarPtr {
  uint16_t offset;
  uint16_t segment;
};
static_assert(sizeof(FarPtr) == 4, "a far pointer is two words");

// A far pointer moved on by a number of bytes: the offset wraps inside its
// segment, as the 16-bit offset registers wrap.
inline FarPtr far_add(FarPtr p, uint16_t bytes) {
  return FarPtr{static_cast<uint16_t>(p.offset + bytes), p.segment};
}

struct DosVersion {
  uint8_t major;
  uint8_t minor;
};

// The 34-byte buffer that DOS function 38h fills.
constexpr uint16_t country_buffer_bytes = 34;

class Pc {
public:
  // DOS, interrupt 21h. A false result is the service's failure flag.
  virtual DosVersion dos_version() = 0;                               // 30h
  virtual void dos_resize(uint16_t segment, uint16_t paragraphs) = 0; // 4Ah
  virtual bool dos_alloc(uint16_t paragraphs, uint16_t &segment) = 0; // 48h
  // 3Dh: `path` is a zero-terminated name in the program's own data.
  virtual bool dos_open(const char *path, uint8_t mode, uint16_t &handle) = 0;
  virtual bool dos_close(uint16_t handle) = 0; // 3Eh
  // 3Fh into the program's own data; `dest` holds at least `count` bytes.
  virtual bool dos_read(uint16_t handle, uint16_t count, uint8_t *dest,
                        uint16_t &delivered) = 0;
  // 3Fh into conventional memory, such as a block from dos_alloc.
  virtual bool dos_read_far(uint16_t handle, uint16_t count, FarPtr dest,
                            uint16_t &delivered) = 0;
  // 42h, method 0: from the start of the file.
  virtual bool dos_seek(uint16_t handle, uint32_t offset) = 0;
  // 57h, subfunction 00h: the packed date and time of an open file.
  virtual bool dos_filetime(uint16_t handle, uint16_t &date,
                            uint16_t &time) = 0;
  // 38h, subfunction 00h: fills country_buffer_bytes bytes.
  virtual bool dos_country(uint8_t *buffer) = 0;
  [[noreturn]] virtual void dos_exit(uint8_t return_code) = 0; // 4Ch

  // Process data, as DOS hands it to a starting program.
  virtual uint16_t psp_segment() = 0;
  // The first paragraph above the program's image and its 1,024-byte
  // stack: what the start-up resize keeps is the distance from the program
  // segment prefix to here.
  virtual uint16_t stack_top_paragraph() = 0;

  // Real-mode memory. Addresses wrap inside the 1 MiB space.
  virtual uint8_t peek(FarPtr at) = 0;
  virtual void poke(FarPtr at, uint8_t value) = 0;
  virtual void copy_from(FarPtr src, uint8_t *dest, uint16_t bytes) = 0;
  virtual void copy_to(FarPtr dest, const uint8_t *src, uint16_t bytes) = 0;
  // True when the `bytes` bytes from `at` equal those of `data`, compared
  // where they lie.
  virtual bool same_bytes(FarPtr at, const uint8_t *data, uint16_t bytes) {
    for (uint16_t i = 0; i < bytes; ++i)
      if (peek(far_add(at, i)) != data[i])
        return false;
    return true;
  }
  // The `count` paragraphs from `segment` as the program's own memory, to
  // be read and written in place for as long as the run keeps to them and
  // to the PC's other memory calls; null where the PC holds no such view
  // (a real PC's far memory is no near pointer) or where the paragraphs
  // wrap at 1 MiB or reach the video memory, whose writes the screen must
  // see. Then copy_from and copy_to are the way.
  virtual uint8_t *paragraphs_in_place(uint16_t segment, uint16_t count) {
    (void)segment;
    (void)count;
    return nullptr;
  }

  // The video BIOS, interrupt 10h.
  virtual uint8_t bios_video_mode() = 0;                          // 0Fh
  virtual void bios_cursor_shape(uint8_t start, uint8_t end) = 0; // 01h
  virtual void bios_cursor_position(uint8_t page, uint8_t row,
                                    uint8_t column) = 0; // 02h
  virtual void bios_scroll_up(uint8_t lines, uint8_t attribute, uint8_t top,
                              uint8_t left, uint8_t bottom,
                              uint8_t right) = 0; // 06h

  // I/O ports: 42h and 43h (timer channel 2), 61h (speaker gate).
  virtual void port_out(uint8_t port, uint8_t value) = 0;
  virtual uint8_t port_in(uint8_t port) = 0;

  // The tone loop: `passes` single-decrement passes of a busy wait.
  virtual void busy_wait(uint16_t passes) = 0;

  // False only where nothing can tell what the screen shows: no display,
  // and no record of the BIOS calls or of the screen's frames. A real PC's
  // screen is always there to be seen. Where it says false the program may
  // leave out drawing that nothing it does afterwards reads.
  virtual bool screen_watched() { return true; }

protected:
  ~Pc() = default;
};
