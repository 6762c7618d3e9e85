// Validation of the symbol entries, the duplicate search, and the report.
#pragma once

#include "run/run_state.h"

enum class EntryKind : uint8_t { empty, named, invalid };

bool is_symbol_char(uint8_t byte);
EntryKind validate_entry(const SymbolEntry &entry);
// True when an equal record is already in the UniqueTable; otherwise the
// entry is appended to it.
bool find_or_add(const SymbolEntry &entry);
void find_duplicates();

void analyse_symbols();
void show_statistics();
void show_report();

void reset_symbols();
