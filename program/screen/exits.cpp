// The three endings of a run. None returns: the last step of each is the
// DOS exit with exit_code.
#include "program/screen/exits.h"

#include "program/ground/run_state.h"
#include "program/screen/layouts.h"
#include "program/screen/tones.h"

namespace {

constexpr uint8_t error_return_code = 255;

struct Tone {
  uint16_t pitch;
  uint16_t duration; // busy-wait passes
};
constexpr Tone error_tone{0x100, 0xB000};
// The four-note tune of a completed run.
constexpr Tone closing_tune[4] = {
    {0x1000, 0x3000}, {0x0B00, 0x3000}, {0x1000, 0x3000}, {0x0B00, 0x3000}};

} // namespace

ScreenRecord *error_record(ErrorRecord which) {
  return record_at(state.error_records, static_cast<uint16_t>(which - 1));
}

void error_exit(ErrorRecord which) {
  show_record(error_record(which));
  state.error_record = which;
  state.exit_code = error_return_code;
  sound_tone(error_tone.pitch, error_tone.duration);
  terminate_run();
}

void normal_exit() {
  if (state.in_handle != 0)
    show_record(state.thanks_line);
  for (const Tone &note : closing_tune)
    sound_tone(note.pitch, note.duration);
  terminate_run();
}

void terminate_run() {
  restore_cursor();
  // DOS does not come back from function 4Ch; should a PC's exit ever
  // return, the loop asks again rather than run on past the ending.
  for (;;)
    pc().dos_exit(state.exit_code);
}
