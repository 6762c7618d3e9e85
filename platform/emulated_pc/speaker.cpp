#include "platform/emulated_pc/speaker.h"

namespace {
uint32_t count_of(uint8_t low, uint8_t high) {
  uint32_t count = uint32_t(low | high << 8);
  return count == 0 ? 65536 : count;
}
} // namespace

void Speaker::control(uint8_t value) {
  bool channel2 = (value >> 6) == 2;
  uint8_t access = (value >> 4) & 3;
  if (!channel2 || access == 0) // other channels, or a counter latch
    return;
  access_ = access;
  high_next_ = false;
}

void Speaker::counter(uint8_t value) {
  switch (access_) {
  case 1:
    divisor_ = count_of(value, 0);
    break;
  case 2:
    divisor_ = count_of(0, value);
    break;
  default:
    // Low byte, then high byte: the new count takes effect with the high.
    if (high_next_)
      divisor_ = count_of(low_, value);
    else
      low_ = value;
    high_next_ = !high_next_;
  }
}

void Speaker::gate(uint8_t value) { port61_ = value; }

SpeakerOutput Speaker::output() const { return {(port61_ & 3) == 3, divisor_}; }
