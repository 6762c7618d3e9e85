// Walking the screen tables and drawing the two full screens.
#include "program/screen/layouts.h"

#include "program/ground/run_state.h"

constexpr uint16_t main_panel_records = 22;
constexpr uint16_t help_screen_records = 22;

// Nothing marks a table's end here, so index must be below its record count.
ScreenRecord *record_at(ScreenRecord *table, uint16_t index) {
  ScreenRecord *record = table;
  for (uint16_t i = 0; i < index; ++i) {
    // Header bytes can be zero, as black is, so the scan for the closing zero starts past them.
    ScreenRecord *text = record + record_text;
    while (*text != 0)
      ++text;
    record = text + 1;
  }
  return record;
}

void draw_main_panel() { show_records(state.main_panel, main_panel_records); }

void draw_help_screen() {
  // Clearing comes first, or it would wipe the records.
  clear_screen();
  show_records(state.help_screen, help_screen_records);
}
