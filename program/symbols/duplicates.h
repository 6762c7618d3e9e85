// The walk of the symbol table that counts distinct and repeated entries.
#pragma once

#include "program/ground/run_records.h"

// Entry `index` of the symbol table as it was loaded.
SymbolEntry symbol_entry(uint16_t index);

void find_duplicates();
