// Screen records written straight into text video memory, the video start,
// the scrolling name windows and the cursor of every ending.
#include "program/screen/screen_record.h"
#include "program/ground/run_state.h"

namespace {

constexpr uint8_t monochrome_mode = 7;
constexpr uint8_t screen_columns = 80;
constexpr uint8_t last_row = 24;
constexpr uint8_t last_column = 79;
constexpr uint8_t cleared_attribute = 0x07; // light grey on black
// Scan line 20 lies below the character cell of both adapters.
constexpr uint8_t hidden_cursor_line = 0x14;
constexpr uint8_t prompt_row = 23;

// Cells are staged here and written with one copy per 80 cells.
constexpr uint16_t staged_cells = 80;

uint8_t attribute_of(const ScreenRecord *record) {
  return static_cast<uint8_t>((record[record_background] << 4) |
                              record[record_foreground]);
}

} // namespace

uint16_t cell_offset(uint8_t column, uint8_t row) {
  return static_cast<uint16_t>((row * screen_columns + column) * 2);
}

ScreenRecord *show_record(ScreenRecord *record) {
  if (state.screen_unwatched) {
    ScreenRecord *text = record + record_text;
    while (*text != 0)
      ++text;
    return text + 1;
  }
  const uint8_t attribute = attribute_of(record);
  FarPtr cell{cell_offset(record[record_column], record[record_row]),
              state.video_segment};
  ScreenRecord *text = record + record_text;
  uint8_t cells[staged_cells * 2];
  uint16_t staged = 0;
  for (; *text != 0; ++text) {
    cells[staged * 2] = *text;
    cells[staged * 2 + 1] = attribute;
    if (++staged == staged_cells) {
      pc().copy_to(cell, cells, staged * 2);
      cell = far_add(cell, staged * 2);
      staged = 0;
    }
  }
  if (staged != 0)
    pc().copy_to(cell, cells, staged * 2);
  return text + 1;
}

void show_records(ScreenRecord *first, uint16_t count) {
  ScreenRecord *record = first;
  for (uint16_t i = 0; i < count; ++i)
    record = show_record(record);
}

void init_video() {
  if (pc().bios_video_mode() == monochrome_mode)
    state.video_segment = monochrome_text_memory;
  state.screen_unwatched = !pc().screen_watched();
  pc().bios_cursor_shape(hidden_cursor_line, hidden_cursor_line);
  clear_screen();
}

void clear_screen() {
  pc().bios_scroll_up(0, cleared_attribute, 0, 0, last_row, last_column);
}

void scroll_name_window(NameWindow &window, const uint8_t *name) {
  ScreenRecord *record = window.name_record;
  // Black on the window's background: the colour of the new bottom line.
  const uint8_t attribute =
      static_cast<uint8_t>(record[record_background] << 4);
  pc().bios_scroll_up(1, attribute, window.top, window.left, window.bottom,
                      window.right);
  for (uint8_t i = 0; i < 10; ++i)
    record[record_text + i] = name[i];
  show_record(record);
}

void restore_cursor() {
  if (state.video_segment == monochrome_text_memory)
    pc().bios_cursor_shape(0x0B, 0x0C);
  else
    pc().bios_cursor_shape(0x06, 0x07);
  pc().bios_cursor_position(0, prompt_row, 0);
}
