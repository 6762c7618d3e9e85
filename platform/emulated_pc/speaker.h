// Timer channel 2 and the speaker gate of port 61h, as a pure model: it
// keeps the divisor and the gate bits and says when the speaker's output
// changes. The speaker sounds a square wave of 1,193,182 Hz / divisor while
// port 61h has bit 0 (timer 2 gate) and bit 1 (speaker data) set.
#pragma once

#include <stdint.h>

struct SpeakerOutput {
  bool sounding;
  uint32_t divisor; // 1 to 65536; a count of 0 means 65536
  bool operator==(const SpeakerOutput &) const = default;
};

class Speaker {
public:
  void control(uint8_t value); // port 43h
  void counter(uint8_t value); // port 42h
  void gate(uint8_t value);    // port 61h
  uint8_t gate_port() const { return port61_; }
  SpeakerOutput output() const;

private:
  uint8_t port61_ = 0x30;
  uint8_t access_ = 3; // 1 low byte, 2 high byte, 3 low then high
  bool high_next_ = false;
  uint8_t low_ = 0;
  uint32_t divisor_ = 65536;
};
