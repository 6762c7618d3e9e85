// Showing screen records: straight into text video memory, the scrolling
// name windows, the video start and the cursor of every ending.
#pragma once

#include "program/ground/screen_tables.h"

// Shows one record; returns the start of the next record of its table.
ScreenRecord *show_record(ScreenRecord *record);
void show_records(ScreenRecord *first, uint16_t count);
uint16_t cell_offset(uint8_t column, uint8_t row);
void init_video();
void clear_screen();
void scroll_name_window(NameWindow &window, const uint8_t *name);
void restore_cursor();
