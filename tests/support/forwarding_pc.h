// A PC that passes every service through to another: the emulated PC, or a
// watching PC in front of it. The test PCs that watch or refuse a few calls
// derive from it and override only those.
#pragma once

#include <stdint.h>
#include <stdlib.h>

#include "platform/emulated_pc/emulated_pc.h"

// Each override hands its arguments on unchanged and returns the inner PC's answer, so layers can
// be stacked: in index_checks.cpp a call enters WalkWatch, goes on to CheckingPc and then to the
// rig's PC. Calls travel inward only. Whatever an inner PC calls on itself does not come back out,
// so an override sees just the calls made on its own layer.
class ForwardingPc : public Pc {
public:
  // Keeps a reference and owns nothing, so `inner` must outlive this object. Derived constructors
  // should pass a plain Pc &, since an argument of type ForwardingPc would select the copy
  // constructor instead of adding a layer.
  explicit ForwardingPc(Pc &inner) : inner_(inner) {}

  DosVersion dos_version() override { return inner_.dos_version(); }
  void dos_resize(uint16_t segment, uint16_t paragraphs) override {
    inner_.dos_resize(segment, paragraphs);
  }
  bool dos_alloc(uint16_t paragraphs, uint16_t &segment) override {
    return inner_.dos_alloc(paragraphs, segment);
  }
  bool dos_open(const char *path, uint8_t mode, uint16_t &handle) override {
    return inner_.dos_open(path, mode, handle);
  }
  bool dos_close(uint16_t handle) override { return inner_.dos_close(handle); }
  bool dos_read(uint16_t handle, uint16_t count, uint8_t *dest,
                uint16_t &delivered) override {
    return inner_.dos_read(handle, count, dest, delivered);
  }
  // The bytes land in the PC's own memory without passing through this layer's copy_to or poke; a
  // watcher of memory writes has to override this too.
  bool dos_read_far(uint16_t handle, uint16_t count, FarPtr dest,
                    uint16_t &delivered) override {
    return inner_.dos_read_far(handle, count, dest, delivered);
  }
  bool dos_seek(uint16_t handle, uint32_t offset) override {
    return inner_.dos_seek(handle, offset);
  }
  bool dos_filetime(uint16_t handle, uint16_t &date, uint16_t &time) override {
    return inner_.dos_filetime(handle, date, time);
  }
  bool dos_country(uint8_t *buffer) override {
    return inner_.dos_country(buffer);
  }
  [[noreturn]] void dos_exit(uint8_t return_code) override {
    inner_.dos_exit(return_code);
    abort(); // no PC's DOS exit comes back, though the compiler cannot see it
  }

  uint16_t psp_segment() override { return inner_.psp_segment(); }
  uint16_t stack_top_paragraph() override {
    return inner_.stack_top_paragraph();
  }

  uint8_t peek(FarPtr at) override { return inner_.peek(at); }
  void poke(FarPtr at, uint8_t value) override { inner_.poke(at, value); }
  // `dest` is filled only when the inner call returns, so a watching override forwards first and
  // then looks, as WalkWatch does.
  void copy_from(FarPtr src, uint8_t *dest, uint16_t bytes) override {
    inner_.copy_from(src, dest, bytes);
  }
  void copy_to(FarPtr dest, const uint8_t *src, uint16_t bytes) override {
    inner_.copy_to(dest, src, bytes);
  }
  bool same_bytes(FarPtr at, const uint8_t *data, uint16_t bytes) override {
    return inner_.same_bytes(at, data, bytes);
  }

  uint8_t bios_video_mode() override { return inner_.bios_video_mode(); }
  void bios_cursor_shape(uint8_t start, uint8_t end) override {
    inner_.bios_cursor_shape(start, end);
  }
  void bios_cursor_position(uint8_t page, uint8_t row,
                            uint8_t column) override {
    inner_.bios_cursor_position(page, row, column);
  }
  void bios_scroll_up(uint8_t lines, uint8_t attribute, uint8_t top,
                      uint8_t left, uint8_t bottom, uint8_t right) override {
    inner_.bios_scroll_up(lines, attribute, top, left, bottom, right);
  }

  void port_out(uint8_t port, uint8_t value) override {
    inner_.port_out(port, value);
  }
  uint8_t port_in(uint8_t port) override { return inner_.port_in(port); }
  void busy_wait(uint16_t passes) override { inner_.busy_wait(passes); }
  bool screen_watched() override { return inner_.screen_watched(); }

protected:
  // Protected, so a ForwardingPc cannot be declared as a variable by itself, only as the base of a
  // derived PC.
  ~ForwardingPc() = default;

  Pc &inner_;
};
