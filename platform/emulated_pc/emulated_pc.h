// The emulated PC that the program runs on in the host build: memory, the
// DOS and video BIOS services, the timer and speaker ports and the busy
// wait, over the host interfaces of host_io.h. Every service leaves its
// line in the trace; every busy wait and the exit leave a screen frame.
#pragma once

#include <string>

#include "platform/emulated_pc/dos_files.h"
#include "platform/emulated_pc/dos_memory.h"
#include "platform/emulated_pc/host_io.h"
#include "platform/emulated_pc/machine_settings.h"
#include "platform/emulated_pc/memory.h"
#include "platform/emulated_pc/speaker.h"
#include "platform/emulated_pc/trace.h"
#include "program/pc.h"

struct DosExitPoint;

struct PcBackends {
  HostFiles &files;
  HostClock &clock;
  ScreenOutput &screen;
  SoundOutput &sound;
  ByteSink *trace = nullptr;  // none: no trace
  ByteSink *frames = nullptr; // none: no frames
};

class EmulatedPc final : public Pc {
public:
  // `tail` is the command tail without its 0Dh; `start_dir` the host
  // directory that is C:'s current directory.
  EmulatedPc(const PcSettings &settings, const std::string &tail,
             const std::string &start_dir, PcBackends backends);

  // The PC as it was built, with another command tail, for the next run:
  // its memory as at power-on, no file open, no DOS memory given out, the
  // speaker and the clock at rest. Dearer to build than to restart, one
  // PC serves a report's many runs.
  void restart(const std::string &tail);
  // Closes every file the program left open, as its exit would in DOS:
  // a run that is over lets go of them before the next restart.
  void close_files() { files_.close_all(); }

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
  // Where dos_exit jumps back to; none: it throws DosExitRequest.
  void arm_exit(DosExitPoint *point) { exit_point_ = point; }

  uint16_t psp_segment() override;
  uint16_t stack_top_paragraph() override;

  uint8_t peek(FarPtr at) override { return memory_.peek(at); }
  void poke(FarPtr at, uint8_t value) override { memory_.poke(at, value); }
  void copy_from(FarPtr src, uint8_t *dest, uint16_t bytes) override;
  void copy_to(FarPtr dest, const uint8_t *src, uint16_t bytes) override;
  bool same_bytes(FarPtr at, const uint8_t *data, uint16_t bytes) override {
    return memory_.same_bytes(at, data, bytes);
  }
  uint8_t *paragraphs_in_place(uint16_t segment, uint16_t count) override {
    return memory_.paragraphs_in_place(segment, count);
  }

  uint8_t bios_video_mode() override;
  void bios_cursor_shape(uint8_t start, uint8_t end) override;
  void bios_cursor_position(uint8_t page, uint8_t row, uint8_t column) override;
  void bios_scroll_up(uint8_t lines, uint8_t attribute, uint8_t top,
                      uint8_t left, uint8_t bottom, uint8_t right) override;

  void port_out(uint8_t port, uint8_t value) override;
  uint8_t port_in(uint8_t port) override;
  void busy_wait(uint16_t passes) override;
  bool screen_watched() override { return watched_; }

  // For the host entry and the tests.
  PcMemory &memory() { return memory_; }
  const PcSettings &settings() const { return settings_; }
  uint64_t elapsed_ns() const { return now_ns_; }
  uint16_t free_paragraphs() const { return arena_.free_paragraphs(); }
  // The 4,000 bytes of the screen that the video mode displays.
  void displayed_screen(uint8_t *cells) const;

private:
  // The screen frame of a wait or the exit, from cells already read.
  void take_frame(const uint8_t *cells);
  void offer_frame();
  void speaker_changed();

  PcSettings settings_;
  PcBackends backends_;
  PcMemory memory_;
  DosArena arena_;
  DosFiles files_;
  Speaker speaker_;
  static constexpr SpeakerOutput speaker_at_rest{false, 65536};
  SpeakerOutput last_output_ = speaker_at_rest;
  Trace trace_;
  // A trace, frames or a screen that looks: fixed by the back-ends.
  bool watched_;
  DosExitPoint *exit_point_ = nullptr;
  uint64_t now_ns_ = 0;
};
