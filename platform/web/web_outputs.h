// The emulated PC's screen, speaker and clock in the page. Each hands what
// it gets to the page through page_bridge.h: screen pictures at every wait
// and about 40 times a second between, speaker changes as they happen (the
// page plays them with Web Audio), and the time of each busy wait, which
// passes in the worker while the page stays live.
#pragma once

#include <stdint.h>

#include "platform/emulated_pc/host_io.h"

class WebScreen final : public ScreenOutput {
public:
  bool due() override;
  void update(const uint8_t *cells) override { send(cells, false); }
  void at_exit(const uint8_t *cells) override { send(cells, true); }

  static constexpr double frame_interval_ms = 25; // 40 a second

private:
  void send(const uint8_t *cells, bool at_exit);

  double last_send_ms_ = -frame_interval_ms;
};

class WebSound final : public SoundOutput {
public:
  void speaker(uint64_t time_ns, bool sounding, uint32_t divisor) override;
  void finish(uint64_t end_ns) override;
};

// A wait lasts its passes from the moment it starts, however long the
// program worked before it, as on the host's real clock.
class WebClock final : public HostClock {
public:
  void wait_until(uint64_t until_ns) override;

private:
  uint64_t waited_ns_ = 0;
};
