/*
 * Renders the speaker's square wave into 16-bit samples and packs them as a WAV file. A change
 * first renders the old tone up to its own time, so times must not run backwards. WavSound gathers
 * the samples in memory and writes them at the finish, when the header's count is known.
 */
#include "platform/host/audio/sounds.h"

namespace {

constexpr int16_t amplitude = 8000;

void put32(std::vector<uint8_t> &out, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    out.push_back(uint8_t(value >> (8 * i)));
}

void put16(std::vector<uint8_t> &out, uint16_t value) {
  out.push_back(uint8_t(value));
  out.push_back(uint8_t(value >> 8));
}

void put_tag(std::vector<uint8_t> &out, const char *tag) {
  for (int i = 0; i < 4; ++i)
    out.push_back(uint8_t(tag[i]));
}

// Worked out from the index each time, so rounding does not build up: sample 1 falls at 22,675 ns,
// sample 44,100 at exactly one second.
uint64_t sample_time_ns(uint64_t index) {
  return index * 1000000000ull / wav_sample_rate;
}

} // namespace

std::vector<uint8_t> wav_header(uint32_t samples) {
  std::vector<uint8_t> h;
  uint32_t data_bytes = samples * 2;
  put_tag(h, "RIFF");
  // This size leaves out the first 8 of the header's 44 bytes, hence 36.
  put32(h, 36 + data_bytes);
  put_tag(h, "WAVE");
  put_tag(h, "fmt ");
  put32(h, 16);
  put16(h, 1); // PCM
  put16(h, 1); // mono
  put32(h, wav_sample_rate);
  put32(h, wav_sample_rate * 2);
  put16(h, 2);
  put16(h, 16);
  put_tag(h, "data");
  put32(h, data_bytes);
  return h;
}

void SquareWave::render_until(uint64_t time_ns, std::vector<int16_t> &out) {
  while (sample_time_ns(rendered_) < time_ns) {
    int16_t value = 0;
    if (sounding_) {
      uint64_t since = sample_time_ns(rendered_) - tone_start_ns_;
      // 128 bits keep the product of a long tone from overflowing. With divisor 1193, 600,000 ns
      // into the tone gives 1.2, cut to 1: odd, so low.
      unsigned __int128 half_periods = (unsigned __int128)since * 2 *
                                       timer_input_hz /
                                       (1000000000ull * divisor_);
      value = half_periods % 2 == 0 ? amplitude : -amplitude;
    }
    out.push_back(value);
    ++rendered_;
  }
}

void SquareWave::change(uint64_t time_ns, bool sounding, uint32_t divisor,
                        std::vector<int16_t> &out) {
  render_until(time_ns, out);
  sounding_ = sounding;
  divisor_ = divisor;
  tone_start_ns_ = time_ns;
}

void WavSound::speaker(uint64_t time_ns, bool sounding, uint32_t divisor) {
  wave_.change(time_ns, sounding, divisor, samples_);
}

void WavSound::finish(uint64_t end_ns) {
  wave_.render_until(end_ns, samples_);
  std::vector<uint8_t> bytes = wav_header(uint32_t(samples_.size()));
  for (int16_t sample : samples_)
    put16(bytes, uint16_t(sample));
  out_.write(bytes.data(), bytes.size());
}
