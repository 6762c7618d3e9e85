// The target's MZ header and its load size.
#pragma once

#include "run/run_state.h"
#include "screen/screen_record.h"

void read_exe_header();
void show_load_size(const ExeHeader &header, ScreenRecord *field);
bool is_executable(const ExeHeader &header);
void read_whole_header();
