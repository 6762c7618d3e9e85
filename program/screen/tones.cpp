// A tone from the PC speaker: timer channel 2 as a square wave at the
// pitch's divisor, the speaker gated on for a busy wait, then port 61h put
// back as it was.
#include "program/screen/tones.h"

#include "program/ground/run_state.h"

namespace {

constexpr uint8_t timer_data_port = 0x42; // channel 2
constexpr uint8_t timer_control_port = 0x43;
constexpr uint8_t speaker_port = 0x61;
// Channel 2, low byte then high byte, mode 3 (square wave), binary count.
constexpr uint8_t channel_2_square_wave = 0xB6;
// Bit 0 opens the timer 2 gate, bit 1 lets its output drive the speaker.
constexpr uint8_t speaker_on_bits = 0x03;
// The divisor is this value over the pitch: about 0.867 x pitch Hz from the
// timer's 1,193,182 Hz clock.
constexpr uint32_t pitch_scale = 0x14FFF0;

// Pitches below 21 would need a divisor above 16 bits (and 0 none at all):
// they get the lowest tone the timer makes.
uint16_t divisor_for(uint16_t pitch) {
  if (pitch == 0)
    return 0xFFFF;
  const uint32_t divisor = pitch_scale / pitch;
  return divisor > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(divisor);
}

} // namespace

void sound_tone(uint16_t pitch, uint16_t duration) {
  pc().port_out(timer_control_port, channel_2_square_wave);
  const uint16_t divisor = divisor_for(pitch);
  pc().port_out(timer_data_port, static_cast<uint8_t>(divisor & 0xFF));
  pc().port_out(timer_data_port, static_cast<uint8_t>(divisor >> 8));
  const uint8_t speaker_before = pc().port_in(speaker_port);
  pc().port_out(speaker_port,
                static_cast<uint8_t>(speaker_before | speaker_on_bits));
  pc().busy_wait(duration);
  pc().port_out(speaker_port, speaker_before);
}
