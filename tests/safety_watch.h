// The watchers of a checked run. WatchedFiles stands between the emulated
// DOS and the host's files and notes every file opened; CheckingPc stands
// between the program and the emulated PC and checks each access to memory
// and each DOS read against what the program owns: its own buffers, the
// blocks DOS gave it, the process data and the text video memory.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "platform/emulated_pc.h"

// What a terminal would take as control characters in a screen output:
// every C0 or C1 control, DEL, and malformed UTF-8, but not the escape
// sequences the screen itself sends (ESC [ parameters, a final letter) nor
// line feeds. Empty when there is none.
std::string stray_terminal_controls(const std::string &output);

class WatchedFiles final : public HostFiles {
public:
  // A file opened outside `allowed_dir` ("" allows any) is a fault.
  WatchedFiles(HostFiles &inner, std::string allowed_dir,
               std::vector<std::string> &opened,
               std::vector<std::string> &faults)
      : inner_(inner), allowed_dir_(std::move(allowed_dir)), opened_(opened),
        faults_(faults) {}

  HostFileKind kind(const std::string &path) override;
  bool list(const std::string &dir, std::vector<std::string> &names) override;
  std::unique_ptr<HostFile> open_read(const std::string &path) override;

private:
  HostFiles &inner_;
  std::string allowed_dir_;
  std::vector<std::string> &opened_;
  std::vector<std::string> &faults_;
};

// A stretch of the 1 MiB address space, as linear addresses [start, end).
struct LinearSpan {
  uint32_t start;
  uint32_t end;
};

class CheckingPc final : public Pc {
public:
  CheckingPc(EmulatedPc &inner, std::vector<std::string> &faults)
      : inner_(inner), faults_(faults) {}

  DosVersion dos_version() override { return inner_.dos_version(); }
  void dos_resize(uint16_t segment, uint16_t paragraphs) override {
    inner_.dos_resize(segment, paragraphs);
  }
  bool dos_alloc(uint16_t paragraphs, uint16_t &segment) override;
  bool dos_open(const char *path, uint8_t mode, uint16_t &handle) override {
    return inner_.dos_open(path, mode, handle);
  }
  bool dos_close(uint16_t handle) override { return inner_.dos_close(handle); }
  bool dos_read(uint16_t handle, uint16_t count, uint8_t *dest,
                uint16_t &delivered) override;
  bool dos_read_far(uint16_t handle, uint16_t count, FarPtr dest,
                    uint16_t &delivered) override;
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
  }

  uint16_t psp_segment() override { return inner_.psp_segment(); }
  uint16_t stack_top_paragraph() override {
    return inner_.stack_top_paragraph();
  }

  uint8_t peek(FarPtr at) override;
  void poke(FarPtr at, uint8_t value) override;
  void copy_from(FarPtr src, uint8_t *dest, uint16_t bytes) override;
  void copy_to(FarPtr dest, const uint8_t *src, uint16_t bytes) override;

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

  const std::vector<LinearSpan> &blocks() const { return blocks_; }

private:
  enum class Use { read, write, dos_read };
  void check_span(FarPtr at, uint32_t bytes, Use use);
  bool inside_owned(const LinearSpan &span, Use use) const;
  void fault(const std::string &text);

  EmulatedPc &inner_;
  std::vector<std::string> &faults_;
  std::vector<LinearSpan> blocks_;
};
