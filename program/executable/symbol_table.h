// Locating the symbol table through the start-up code's pointer chain and
// loading it into its memory block.
#pragma once

#include <stdint.h>

#include "program/pc.h"

// The most paragraphs that one DOS read of at most 65,520 bytes takes.
constexpr uint16_t max_read_paragraphs = 4095;

// The run-time library revision that the pointer chain was found through:
// P1 127 bytes before P0 in the earlier one, 126 in the later one.
enum class StartupRevision : uint8_t { earlier, later };
extern StartupRevision startup_revision;

void locate_symbol_table();
void load_symbol_table();
FarPtr read_paragraphs(FarPtr destination, uint16_t count);

// Forgets the revision found, at program start.
void reset_symbol_table();
