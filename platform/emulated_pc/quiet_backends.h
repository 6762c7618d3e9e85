// The back-ends of a run that nobody watches (UnwatchedRun: a report's,
// a packer's and the web page's rows): the tones' waits pass at once, and
// the screen and the speaker go nowhere. With no trace and no frames
// either, the PC says that its screen is not watched, and the program
// leaves out the name windows.
#pragma once

#include "platform/emulated_pc/host_io.h"

class NoWaits final : public HostClock {
public:
  void wait_until(uint64_t) override {}
};

class NoScreen final : public ScreenOutput {
public:
  bool blind() const override { return true; }
  void update(const uint8_t *) override {}
  void at_exit(const uint8_t *) override {}
};

class NoSound final : public SoundOutput {
public:
  void speaker(uint64_t, bool, uint32_t) override {}
  void finish(uint64_t) override {}
};
