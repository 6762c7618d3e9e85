// The time of busy waits: really slept, or only counted (for tests).
#pragma once

#include <stdint.h>

#include "platform/host_io.h"

class RealClock final : public HostClock {
public:
  // Sleeps for the time that the wait adds, from now: a wait lasts its
  // passes however long the program worked before it.
  void wait_until(uint64_t until_ns) override;

private:
  uint64_t waited_ns_ = 0;
};

class VirtualClock final : public HostClock {
public:
  void wait_until(uint64_t until_ns) override { now_ns_ = until_ns; }
  uint64_t now_ns() const { return now_ns_; }

private:
  uint64_t now_ns_ = 0;
};
