/*
 * Turns the absolute end times of waits into sleeps of the difference.
 */
#include "platform/host/clocks.h"

#include <chrono>
#include <thread>

void RealClock::wait_until(uint64_t until_ns) {
  if (until_ns > waited_ns_)
    std::this_thread::sleep_for(
        std::chrono::nanoseconds(until_ns - waited_ns_));
  waited_ns_ = until_ns;
}
