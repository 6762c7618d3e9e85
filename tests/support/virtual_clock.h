// A clock whose busy waits only count their time: tests run at full speed
// and still see when each wait would end.
#pragma once

#include <stdint.h>

#include "platform/emulated_pc/host_io.h"

class VirtualClock final : public HostClock {
public:
  void wait_until(uint64_t until_ns) override { now_ns_ = until_ns; }
  uint64_t now_ns() const { return now_ns_; }

private:
  uint64_t now_ns_ = 0;
};
