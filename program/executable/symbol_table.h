// Locating the symbol table through the start-up code's pointer chain and
// loading it into its memory block.
#pragma once

#include "program/ground/run_state.h"

// The most paragraphs that one DOS read of at most 65,520 bytes takes.
constexpr uint16_t max_read_paragraphs = 4095;

void locate_symbol_table();
void load_symbol_table();
FarPtr read_paragraphs(FarPtr destination, uint16_t count);
