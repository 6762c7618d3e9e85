// The time of busy waits, really slept.
#pragma once

#include <stdint.h>

#include "platform/emulated_pc/host_io.h"

class RealClock final : public HostClock {
public:
  // Sleeps for the time that the wait adds, from now: a wait lasts its
  // passes however long the program worked before it.
  void wait_until(uint64_t until_ns) override;

private:
  uint64_t waited_ns_ = 0;
};
