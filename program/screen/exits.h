// The endings of a run and the error records that the other steps raise.
#pragma once

#include "program/screen/screen_record.h"

extern ScreenRecord msg_illegal_filespec[];
extern ScreenRecord msg_syntax_error[];
extern ScreenRecord msg_no_memory[];
extern ScreenRecord msg_open_target[];
extern ScreenRecord msg_invalid_target[];
extern ScreenRecord msg_read_target[];
extern ScreenRecord msg_set_pointer[];
extern ScreenRecord msg_missing_overlay[];
extern ScreenRecord msg_invalid_symbol[];

// Text position of the overlay name in msg_missing_overlay, and its room.
constexpr uint8_t missing_overlay_name_position = 25;
constexpr uint8_t missing_overlay_name_room = 22;

[[noreturn]] void error_exit(ScreenRecord *record);
[[noreturn]] void normal_exit();
[[noreturn]] void terminate_run();

// Puts the error records back to their texts at program start.
void reset_error_records();
