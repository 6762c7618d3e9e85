// The speaker on the host: silence, a WAV file of 16-bit mono PCM, or the
// host's audio output (audio/live_sound.h).
#pragma once

#include <stdint.h>

#include <vector>

#include "platform/emulated_pc/host_io.h"

class NullSound final : public SoundOutput {
public:
  void speaker(uint64_t, bool, uint32_t) override {}
  void finish(uint64_t) override {}
};

constexpr uint32_t sound_sample_rate = 44100;
constexpr uint32_t wav_sample_rate = sound_sample_rate;
constexpr uint32_t timer_input_hz = 1193182;

// The speaker's square wave as samples at 44,100 Hz, from its changes:
// each tone starts high and changes level every half period of
// divisor / 1,193,182 seconds; silence is 0.
class SquareWave {
public:
  // Appends the samples up to `time_ns` to `out`, then takes the change.
  void change(uint64_t time_ns, bool sounding, uint32_t divisor,
              std::vector<int16_t> &out);
  void render_until(uint64_t time_ns, std::vector<int16_t> &out);

private:
  uint64_t rendered_ = 0; // samples made so far
  bool sounding_ = false;
  uint32_t divisor_ = 65536;
  uint64_t tone_start_ns_ = 0;
};

// Renders the whole run and writes the file to `out` at the finish.
class WavSound final : public SoundOutput {
public:
  explicit WavSound(ByteSink &out) : out_(out) {}
  void speaker(uint64_t time_ns, bool sounding, uint32_t divisor) override;
  void finish(uint64_t end_ns) override;
  const std::vector<int16_t> &samples() const { return samples_; }

private:
  ByteSink &out_;
  SquareWave wave_;
  std::vector<int16_t> samples_;
};

// The 44-byte RIFF header of a 16-bit mono PCM file of `samples` samples.
std::vector<uint8_t> wav_header(uint32_t samples);
