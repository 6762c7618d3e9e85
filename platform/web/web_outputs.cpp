/*
 * Forwards screen, speaker and clock calls to the page, with nanoseconds turned into milliseconds.
 */
#include "platform/web/web_outputs.h"

#include <emscripten.h>

#include "platform/emulated_pc/screen_text.h"
#include "platform/web/page_bridge.h"
#include "platform/web/screen_summary.h"

namespace {

double as_ms(uint64_t ns) { return double(ns) / 1e6; }

} // namespace

bool WebScreen::due() {
  // The last send starts at -25 ms, so the first picture is due at once.
  return emscripten_get_now() - last_send_ms_ >= frame_interval_ms;
}

void WebScreen::send(const uint8_t *cells, bool at_exit) {
  last_send_ms_ = emscripten_get_now();
  kvnx_page_frame(cells, screen_as_text(cells).c_str(), at_exit ? 1 : 0,
                  screen_summary(cells).c_str());
}

void WebSound::speaker(uint64_t time_ns, bool sounding, uint32_t divisor) {
  kvnx_page_speaker(as_ms(time_ns), sounding ? 1 : 0, divisor);
}

void WebSound::finish(uint64_t end_ns) {
  kvnx_page_speaker(as_ms(end_ns), 0, 0);
}

void WebClock::wait_until(uint64_t until_ns) {
  // Sleeps only the time not yet waited: after 5 ms, a wait until 8 ms sleeps 3. An earlier time
  // would wrap the unsigned difference.
  if (until_ns > waited_ns_)
    kvnx_page_sleep(as_ms(until_ns - waited_ns_));
  waited_ns_ = until_ns;
}
