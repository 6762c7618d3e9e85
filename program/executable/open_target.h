// Opening the target and the directory stamp of its file.
#pragma once

#include "program/ground/run_records.h"

// Fills `spec.directory` from `spec.path`.
void split_directory(FileSpec &spec);
bool open_target();
void capture_date_time();
