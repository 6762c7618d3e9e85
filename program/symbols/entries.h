// Validation of one symbol entry.
#pragma once

#include "program/ground/run_records.h"

enum class EntryKind : uint8_t { empty, named, invalid };

bool is_symbol_char(uint8_t byte);
EntryKind validate_entry(const SymbolEntry &entry);
