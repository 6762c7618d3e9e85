// Opening the target, the directory its overlay files are looked for in,
// and its directory stamp on the panel.
#include "program/executable/open_target.h"
#include "program/ground/run_state.h"
#include "program/screen/date_time.h"
#include "program/screen/exits.h"
#include "program/screen/layouts.h"

namespace {

constexpr char backslash = '\\';
constexpr char colon = ':';
constexpr uint8_t read_shared_no_inherit = 0xA0; // DOS 3: deny write
constexpr uint8_t read_compatibility = 0x00;     // DOS 2

// The date takes positions 0 to 7 and the time 9 to 14; position 8 between them belongs to
// neither.
constexpr uint16_t date_position = 0; // in time_date_field's text
constexpr uint16_t date_chars = 8;
constexpr uint16_t time_position = 9;
constexpr uint16_t time_chars = 6;

} // namespace

void split_directory(FileSpec &spec) {
  for (uint16_t end = spec.length; end > 0; --end) {
    const char c = spec.path[end - 1];
    if (c != backslash && c != colon)
      continue;
    for (uint16_t i = 0; i < end; ++i)
      spec.directory[i] = spec.path[i];
    spec.directory[end] = 0;
    return;
  }
}

bool open_target() {
  split_directory(state.in_spec);
  // The sharing and no-inherit bits came with DOS 3, so any other level gets plain read access.
  const uint8_t mode =
      state.dos_level == 3 ? read_shared_no_inherit : read_compatibility;
  uint16_t handle = 0;
  if (!pc().dos_open(state.in_spec.path, mode, handle))
    return false;
  state.in_handle = handle;
  return true;
}

// Needs the handle that open_target stored, as DOS gives the stamp of an open file.
void capture_date_time() {
  uint16_t date = 0;
  uint16_t time = 0;
  if (!pc().dos_filetime(state.in_handle, date, time))
    error_exit(msg_read_target);
  state.in_time = time;
  state.in_date = date;
  char *text = text_of(state.time_date_field);
  format_date(state.in_date, text + date_position, date_chars);
  format_time(state.in_time, text + time_position, time_chars);
  show_record(state.time_date_field);
}
