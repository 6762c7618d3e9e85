// The PC interface over the real machine: DOS through interrupt 21h, the
// video BIOS through interrupt 10h, memory through segment registers, and
// the timer and speaker ports. Built only for DOS.
#pragma once

#include "program/pc.h"

class DosPc final : public Pc {
public:
  // Being constexpr, it lets dos_main.cpp declare its object constinit, so no constructor has to
  // run for it at start-up.
  constexpr DosPc() = default;

  DosVersion dos_version() override;
  void dos_resize(uint16_t segment, uint16_t paragraphs) override;
  bool dos_alloc(uint16_t paragraphs, uint16_t &segment) override;
  bool dos_open(const char *path, uint8_t mode, uint16_t &handle) override;
  bool dos_close(uint16_t handle) override;
  bool dos_read(uint16_t handle, uint16_t count, uint8_t *dest,
                uint16_t &delivered) override;
  bool dos_read_far(uint16_t handle, uint16_t count, FarPtr dest,
                    uint16_t &delivered) override;
  bool dos_seek(uint16_t handle, uint32_t offset) override;
  bool dos_filetime(uint16_t handle, uint16_t &date, uint16_t &time) override;
  bool dos_country(uint8_t *buffer) override;
  [[noreturn]] void dos_exit(uint8_t return_code) override;

  uint16_t psp_segment() override;
  uint16_t stack_top_paragraph() override;

  uint8_t peek(FarPtr at) override;
  void poke(FarPtr at, uint8_t value) override;
  // A range that passes offset FFFFh wraps to the start of its segment: 4 bytes from FFFEh come
  // from FFFEh, FFFFh, 0 and 1. copy_to wraps the same way.
  void copy_from(FarPtr src, uint8_t *dest, uint16_t bytes) override;
  void copy_to(FarPtr dest, const uint8_t *src, uint16_t bytes) override;
  bool same_bytes(FarPtr at, const uint8_t *data, uint16_t bytes) override;

  uint8_t bios_video_mode() override;
  void bios_cursor_shape(uint8_t start, uint8_t end) override;
  void bios_cursor_position(uint8_t page, uint8_t row, uint8_t column) override;
  // `lines` travels in AL beside function 06h, where the BIOS takes 0 as clearing the whole
  // window; `attribute` colours the blanked lines.
  void bios_scroll_up(uint8_t lines, uint8_t attribute, uint8_t top,
                      uint8_t left, uint8_t bottom, uint8_t right) override;

  void port_out(uint8_t port, uint8_t value) override;
  uint8_t port_in(uint8_t port) override;

  // Zero passes return at once; without that test the counter would wrap and run 65,536 passes.
  void busy_wait(uint16_t passes) override;
};
