// The reset of each table file of the screen layouts; reset_layouts calls
// them all.
#pragma once

void reset_main_panel();
void reset_help_screen();
void reset_report_box();
void reset_field_records();
