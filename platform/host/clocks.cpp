#include "platform/host/clocks.h"

#include <chrono>
#include <thread>

#ifdef _WIN32
#include <windows.h>

namespace {

// Windows sleeps in ticks of 15.6 ms unless asked for finer ones, which
// would stretch the tones and the pauses between them; the finer ticks are
// asked for while the process waits at all.
struct FineTimer {
  FineTimer() { timeBeginPeriod(1); }
  ~FineTimer() { timeEndPeriod(1); }
};

} // namespace
#endif

void RealClock::wait_until(uint64_t until_ns) {
#ifdef _WIN32
  static FineTimer fine_timer;
#endif
  if (until_ns > waited_ns_)
    std::this_thread::sleep_for(
        std::chrono::nanoseconds(until_ns - waited_ns_));
  waited_ns_ = until_ns;
}
