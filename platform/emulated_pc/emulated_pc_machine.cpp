// The machine half of the emulated PC: real-mode memory copies, the video
// BIOS (interrupt 10h), the timer and speaker ports, the busy wait and the
// screen frames. Its DOS half is emulated_pc_dos.cpp.
#include "platform/emulated_pc/emulated_pc.h"
#include "platform/emulated_pc/video_bios.h"

void EmulatedPc::displayed_screen(uint8_t *cells) const {
  read_screen(memory_, displayed_segment(settings_.video_mode), cells);
}

void EmulatedPc::take_frame(const uint8_t *cells) {
  if (backends_.frames)
    backends_.frames->write(cells, screen_bytes);
}

void EmulatedPc::copy_from(FarPtr src, uint8_t *dest, uint16_t bytes) {
  memory_.copy_from(src, dest, bytes);
}

void EmulatedPc::copy_to(FarPtr dest, const uint8_t *src, uint16_t bytes) {
  memory_.copy_to(dest, src, bytes);
  // Only a write that reaches the video memory can change the screen, and
  // only a watched screen wants to see it; the program's other writes (the
  // tables it builds) are many and small.
  if (watched_ && reaches_video_memory(dest, bytes))
    offer_frame();
}

// A live screen catches up at its own pace, never once per write: the
// program writes records and scrolls its windows between the waits.
void EmulatedPc::offer_frame() {
  if (!backends_.screen.due())
    return;
  uint8_t cells[screen_bytes];
  displayed_screen(cells);
  backends_.screen.update(cells);
}

uint8_t EmulatedPc::bios_video_mode() {
  if (trace_.on())
    trace_.line("bios mode -> " + hex8(settings_.video_mode));
  return settings_.video_mode;
}

void EmulatedPc::bios_cursor_shape(uint8_t start, uint8_t end) {
  if (trace_.on())
    trace_.line("bios cursor " + hex8(start) + " " + hex8(end));
}

void EmulatedPc::bios_cursor_position(uint8_t page, uint8_t row,
                                      uint8_t column) {
  if (trace_.on())
    trace_.line("bios position " + hex8(page) + " " + hex8(row) + " " +
                hex8(column));
}

void EmulatedPc::bios_scroll_up(uint8_t lines, uint8_t attribute, uint8_t top,
                                uint8_t left, uint8_t bottom, uint8_t right) {
  if (trace_.on())
    trace_.line("bios scroll " + hex8(lines) + " " + hex8(attribute) + " " +
                hex8(top) + " " + hex8(left) + " " + hex8(bottom) + " " +
                hex8(right));
  scroll_up(memory_, displayed_segment(settings_.video_mode), lines, attribute,
            top, left, bottom, right);
  offer_frame(); // name windows scroll once per symbol
}

void EmulatedPc::speaker_changed() {
  SpeakerOutput now = speaker_.output();
  if (now == last_output_)
    return;
  // A silent speaker has no pitch worth reporting again.
  if (!now.sounding && !last_output_.sounding) {
    last_output_ = now;
    return;
  }
  last_output_ = now;
  backends_.sound.speaker(now_ns_, now.sounding, now.divisor);
}

void EmulatedPc::port_out(uint8_t port, uint8_t value) {
  if (trace_.on())
    trace_.line("out " + hex8(port) + " " + hex8(value));
  if (port == 0x43)
    speaker_.control(value);
  else if (port == 0x42)
    speaker_.counter(value);
  else if (port == 0x61)
    speaker_.gate(value);
  speaker_changed();
}

uint8_t EmulatedPc::port_in(uint8_t port) {
  // Port 61h reads back what was last written; nothing else is fitted.
  uint8_t value = port == 0x61 ? speaker_.gate_port() : 0xFF;
  if (trace_.on())
    trace_.line("in " + hex8(port) + " -> " + hex8(value));
  return value;
}

void EmulatedPc::busy_wait(uint16_t passes) {
  if (trace_.on())
    trace_.line("wait " + hex16(passes));
  if (watched_) {
    uint8_t cells[screen_bytes];
    displayed_screen(cells);
    take_frame(cells);
    backends_.screen.update(cells);
  }
  now_ns_ += uint64_t(passes) * settings_.pass_ns;
  // The speaker holds still through the wait: its sound is handed over
  // first, so it plays while the screen shows what it shows now.
  backends_.sound.ahead_to(now_ns_);
  backends_.clock.wait_until(now_ns_);
}
