// The fixed screens (main panel, help screen, report box) and the template
// records of the fields, windows and message lines.
#pragma once

#include "program/screen/screen_record.h"

extern ScreenRecord main_panel[];    // 22 records
extern ScreenRecord help_screen[];   // 22 records
extern ScreenRecord report_box[];    // 12 records
extern ScreenRecord report_fields[]; // 5 records

extern ScreenRecord infile_load_size_field[];
extern ScreenRecord infile_table_size_field[];
extern ScreenRecord outfile_table_size_field[];
extern ScreenRecord time_date_field[];
extern ScreenRecord statistics_line[];
extern ScreenRecord blank_lower_line[];
extern ScreenRecord date_preserved_line[];
extern ScreenRecord thanks_line[];

extern NameWindow symbols_window;
extern NameWindow modules_window;

// Record `index` (counting from 0) of a table.
ScreenRecord *record_at(ScreenRecord *table, uint16_t index);

void draw_main_panel();
void draw_help_screen();

// Puts every template record back to its text at program start, so that
// each run begins from the same tables.
void reset_layouts();
