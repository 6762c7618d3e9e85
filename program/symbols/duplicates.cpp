// The walk over the symbol table in file order: every entry validated, its
// name scrolled through the Symbols window, the first name of each module
// through the Modules window, and each entry found in or added to the
// UniqueTable.
#include "program/symbols/duplicates.h"
#include "program/screen/exits.h"
#include "program/screen/layouts.h"
#include "program/symbols/entries.h"
#include "program/symbols/unique_index.h"
#include "program/symbols/unique_table.h"

namespace {

// Entry `index` of the symbol table into `entry`: in place where `symbols`
// is the table's block as the PC lends it, or else through the PC.
void read_symbol_entry(uint16_t index, const uint8_t *symbols,
                       SymbolEntry &entry) {
  uint8_t *const bytes = reinterpret_cast<uint8_t *>(&entry);
  if (symbols)
    __builtin_memcpy(bytes, symbols + 16u * index, sizeof entry);
  else
    pc().copy_from(FarPtr{0, static_cast<uint16_t>(state.symbols + index)},
                   bytes, sizeof entry);
}

} // namespace

SymbolEntry symbol_entry(uint16_t index) {
  SymbolEntry entry;
  read_symbol_entry(index, nullptr, entry);
  return entry;
}

void find_duplicates() {
  // An empty table has no entry 0 to stand for the first module's start.
  if (state.symbol_count == 0)
    error_exit(msg_invalid_target);
  state.unique_count = 0;
  state.entries_seen = 1;
  const SymbolEntry first = symbol_entry(0);
  if (validate_entry(first) != EntryKind::empty)
    error_exit(msg_invalid_symbol);
  find_or_add(first);
  // Nothing but the screen reads the windows: where nobody can see it, the
  // names need not pass through them.
  const bool windows_shown = !state.screen_unwatched;
  // An index made for the whole table is asked once, not for each entry.
  const bool index_ready = unique_index_ready_for_walk();
  // Where the PC lends them, the entries are read and the records kept in
  // place, without a call for each.
  const uint8_t *symbols =
      pc().paragraphs_in_place(state.symbols, state.symbol_count);
  uint8_t *records = index_ready ? pc().paragraphs_in_place(state.unique_table,
                                                            state.symbol_count)
                                 : nullptr;
  bool next_starts_module = true;
  for (uint16_t k = 1; state.entries_seen < state.symbol_count; ++k) {
    SymbolEntry entry;
    read_symbol_entry(k, symbols, entry);
    if (next_starts_module && windows_shown)
      scroll_name_window(state.modules_window, entry.name);
    next_starts_module = false;
    const EntryKind kind = validate_entry(entry);
    if (kind == EntryKind::invalid)
      error_exit(msg_invalid_symbol);
    if (kind == EntryKind::empty)
      next_starts_module = true;
    if (windows_shown)
      scroll_name_window(state.symbols_window, entry.name);
    ++state.entries_seen;
    if (index_ready ? find_or_add_walked(entry, records) : find_or_add(entry))
      ++state.duplicate_count;
  }
}
