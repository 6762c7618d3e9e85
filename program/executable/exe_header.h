// The target's MZ header and its load size.
#pragma once

#include "program/ground/run_records.h"
#include "program/screen/screen_record.h"

void read_exe_header();
// The load size that the panel shows: the image less the header, plus the
// minimum extra memory; below zero for a header larger than that.
int32_t load_size(const ExeHeader &header);
void show_load_size(const ExeHeader &header, ScreenRecord *field);
bool is_executable(const ExeHeader &header);
void read_whole_header();
