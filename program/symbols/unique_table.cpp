// The search for an equal record in the UniqueTable. Its answers, and the
// table's contents and order, are those of the search from the first record
// upwards, without any index (unique_index.cpp has the indexed search).
#include "program/symbols/unique_table.h"

#include "program/ground/run_state.h"

void append_unique_record(const SymbolEntry &entry) {
  pc().copy_to(
      FarPtr{0, static_cast<uint16_t>(state.unique_table + state.unique_count)},
      reinterpret_cast<const uint8_t *>(&entry), sizeof entry);
  ++state.unique_count;
}

SymbolEntry unique_record(uint16_t index) {
  SymbolEntry record;
  pc().copy_from(FarPtr{0, static_cast<uint16_t>(state.unique_table + index)},
                 reinterpret_cast<uint8_t *>(&record), sizeof record);
  return record;
}

bool same_entry(const SymbolEntry &a, const SymbolEntry &b) {
  return same_entry_words(
      entry_words_at(reinterpret_cast<const uint8_t *>(&a)),
      entry_words_at(reinterpret_cast<const uint8_t *>(&b)));
}

uint16_t unique_record_of_linear(const SymbolEntry &entry) {
  uint16_t i = 0;
  while (i < state.unique_count && !same_entry(unique_record(i), entry))
    ++i;
  return i;
}

bool find_or_add_linear(const SymbolEntry &entry) {
  if (unique_record_of_linear(entry) < state.unique_count)
    return true;
  append_unique_record(entry);
  return false;
}
