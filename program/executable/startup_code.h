// The compiler's start-up code, found at the entry point or behind the
// overlay manager.
#pragma once

#include <stdint.h>

bool locate_startup_code();
void read_entry_code();
bool match_manager_signature();
void read_startup_code();
bool match_startup_signature();
