// The UniqueTable in its memory block: the distinct entries in the order of
// their first appearance, one paragraph each.
#pragma once

#include "program/ground/run_state.h"
#include "program/symbols/entry_words.h"

// Record `index` of the UniqueTable.
SymbolEntry unique_record(uint16_t index);
// Equal when the 10 name bytes and the 4 address bytes are; the zero word
// takes no part.
inline bool same_entry_words(const EntryWords &a, const EntryWords &b) {
  return a.name_start == b.name_start &&
         ((a.rest ^ b.rest) & compared_rest) == 0;
}
// same_entry_words of the two entries' words.
bool same_entry(const SymbolEntry &a, const SymbolEntry &b);
// The number of the record equal to the entry, or unique_count where the
// table holds none, searched from the first record upwards without any
// index; the table stays as it is.
uint16_t unique_record_of_linear(const SymbolEntry &entry);
// The search of the table from its first record upwards, without any
// index: what find_or_add answers, and how the table then stands.
bool find_or_add_linear(const SymbolEntry &entry);
// The entry as the next record of the table.
void append_unique_record(const SymbolEntry &entry);
// append_unique_record where `records` is the table's block in place
// (Pc::paragraphs_in_place), or null; one copy, without a call, in place.
inline void append_unique_record(const SymbolEntry &entry, uint8_t *records) {
  if (!records)
    return append_unique_record(entry);
  __builtin_memcpy(records + 16u * state.unique_count, &entry, sizeof entry);
  ++state.unique_count;
}
