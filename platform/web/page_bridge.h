// What the C++ of the web build calls on the JavaScript side: functions of
// kvnx_library.js, which hand each call on to the callbacks that the worker
// (or a test) gave the module.
#pragma once

#include <stdint.h>

extern "C" {
// A picture of the screen: the 4,000 bytes of cells, the same screen as
// text and its summary for a screen reader (screen_summary.h); `at_exit`
// is 1 for the last one of the run.
void kvnx_page_frame(const uint8_t *cells, const char *text, int at_exit,
                     const char *summary);
// The speaker from `time_ms` of the run's time on: silent, or a square wave
// of 1,193,182 Hz / divisor.
void kvnx_page_speaker(double time_ms, int sounding, uint32_t divisor);
// Lets `ms` pass. The run is in a worker, so this blocks only the run.
void kvnx_page_sleep(double ms);
// Fetches a file of the page's own folder and adds it to the run's files;
// 0 when there is no such file.
int kvnx_page_fetch(const char *name);
// A line for the user beside the screen: a refusal or a notice.
void kvnx_page_message(const char *line);
}
