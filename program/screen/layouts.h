// The fixed screens (main panel, help screen, report box) and the walk of a
// table. The tables, and the template records of the fields, windows and
// message lines, are the run's own: state.main_panel (22 records),
// state.help_screen (22), state.report_box (12), state.report_fields (5),
// state.thanks_line and the others (program/ground/run_state.h).
#pragma once

#include "program/screen/screen_record.h"

// Record `index` (counting from 0) of a table.
ScreenRecord *record_at(ScreenRecord *table, uint16_t index);

void draw_main_panel();
void draw_help_screen();
