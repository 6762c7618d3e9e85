#include "program/symbols/unique_index.h"

#include "program/symbols/entry_words.h"
#include "program/symbols/unique_table.h"

namespace {

// The smallest index; the walk's first search has room for 8 slots.
constexpr uint32_t least_slots = 8;

// The 14 compared bytes (the zero word takes no part), each part mixed in
// by a multiplication as wide as the processor's: KVNX.COM's 386
// multiplies 32 bits at a time, so it takes four values of up to 32 bits
// (a 64-bit product would cost it three multiplications); the host takes
// the entry's two values, and folds the high bits, which every byte has
// reached, down onto the low ones that pick a slot. Either way the answers
// are the same: only the slots the records land in differ.
#if defined(KVNX_INDEX_IN_READ_SYMBOLS)
uint32_t hash_of(const SymbolEntry &entry) {
  const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&entry);
  const uint32_t offset = entry_word_at(bytes + 12);
  const uint32_t name_end_and_offset = entry_word_at(bytes + 8) | offset << 16;
  const uint32_t segment = entry_word_at(bytes + 14);
  uint32_t hash = entry_dword_at(bytes) * 0x9E3779B1u;
  hash = (hash ^ hash >> 15 ^ entry_dword_at(bytes + 4)) * 0x85EBCA77u;
  hash = (hash ^ hash >> 13 ^ name_end_and_offset) * 0xC2B2AE3Du;
  hash = (hash ^ hash >> 16 ^ segment) * 0x27D4EB2Fu;
  return hash ^ hash >> 15;
}
#else
uint32_t hash_of(const SymbolEntry &entry) {
  const EntryWords words =
      entry_words_at(reinterpret_cast<const uint8_t *>(&entry));
  uint64_t hash =
      words.name_start * 0x9E3779B97F4A7C15u + (words.rest & compared_rest);
  hash = (hash ^ hash >> 29) * 0xBF58476D1CE4E5B9u;
  return uint32_t(hash >> 32);
}
#endif

} // namespace

// Whether record `index` of the UniqueTable equals the entry, compared
// where the record lies: in place as two values where the table's block is
// at hand, or else by the PC. Where both zero words are known to be zero,
// as in the walk, whose entries are all validated, all 16 bytes at once.
bool UniqueIndex::record_equals(uint16_t index, const SymbolEntry &entry,
                                bool zero_words, const uint8_t *records) {
  const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&entry);
  if (records)
    return same_entry_words(entry_words_at(records + 16u * index),
                            entry_words_at(bytes));
  const FarPtr record{0, uint16_t(state.unique_table + index)};
  if (zero_words)
    return pc().same_bytes(record, bytes, sizeof entry);
  constexpr uint16_t address_at = sizeof entry.name + sizeof entry.zero_word;
  return pc().same_bytes(record, bytes, sizeof entry.name) &&
         pc().same_bytes(far_add(record, address_at), bytes + address_at,
                         sizeof entry.address);
}

// The slot holding a record equal to the entry, or the free slot where it
// belongs.
uint32_t UniqueIndex::slot_of(const SymbolEntry &entry, bool zero_words,
                              const uint8_t *records) {
  const uint32_t mask = state.unique_index.slot_count - 1;
  uint32_t at = hash_of(entry) & mask;
  for (uint16_t held = slot(at);
       held != 0 &&
       !record_equals(uint16_t(held - 1), entry, zero_words, records);
       held = slot(at))
    at = (at + 1) & mask;
  return at;
}

// Brings the index level with the table, with a free slot for one more
// record and at most half the slots in use, so that every probe ends soon.
// A new table, an emptied one or slots that moved start it afresh; records
// appended without it join it; a fuller table gets twice the slots.
bool UniqueIndex::ready_for_one_more() {
  UniqueIndexBook &book = state.unique_index;
  const bool stale = book.slot_count == 0 || book.table != state.unique_table ||
                     book.place != place() ||
                     book.indexed_count > state.unique_count;
  uint32_t records = state.unique_count;
  if (stale && records_foreseen() > records)
    records = records_foreseen();
  uint32_t wanted = stale ? least_slots : book.slot_count;
  while (wanted < 2u * (records + 1u))
    wanted *= 2;
  if (wanted > room()) {
    book.slot_count = 0;
    return false;
  }
  if (stale || wanted != book.slot_count) {
    clear_slots(wanted);
    book.slot_count = wanted;
    book.table = state.unique_table;
    book.place = place();
    book.indexed_count = 0;
  }
  while (book.indexed_count < state.unique_count) {
    const SymbolEntry record = unique_record(book.indexed_count);
    set_slot(slot_of(record, false, nullptr), ++book.indexed_count);
  }
  return true;
}

uint16_t UniqueIndex::record_of(const SymbolEntry &entry,
                                const uint8_t *records) {
  if (!ready_for_one_more())
    return unique_record_of_linear(entry);
  const uint16_t held = slot(slot_of(entry, false, records));
  return held != 0 ? uint16_t(held - 1) : state.unique_count;
}

bool UniqueIndex::find_or_add(const SymbolEntry &entry) {
  if (!ready_for_one_more())
    return find_or_add_linear(entry);
  return find_or_add_indexed(entry, false, nullptr);
}

bool UniqueIndex::ready_for_walk() {
  return ready_for_one_more() &&
         state.unique_index.slot_count >= 2u * (state.symbol_count + 1u);
}

bool UniqueIndex::find_or_add_indexed(const SymbolEntry &entry, bool zero_words,
                                      uint8_t *records) {
  const uint32_t at = slot_of(entry, zero_words, records);
  if (slot(at) != 0)
    return true;
  append_unique_record(entry, records);
  set_slot(at, ++state.unique_index.indexed_count);
  return false;
}

void StaticSlots::clear_slots(uint32_t count) {
  for (uint32_t i = 0; i < count; ++i)
    slots_[i] = 0;
}

namespace {

constexpr uint16_t clear_chunk_bytes = 256;
constexpr uint8_t zero_bytes[clear_chunk_bytes] = {};

// Slot `at` of the read part of the symbol table, two bytes each.
FarPtr symbol_slot(uint32_t at) {
  const uint32_t byte = at * 2;
  return FarPtr{uint16_t(byte & 15), uint16_t(state.symbols + (byte >> 4))};
}

} // namespace

// Eight slots in each paragraph the walk has read: the entries before the
// one it searches for, and that one, which it holds apart by now.
uint32_t ReadSymbolSlots::room() {
  if (state.symbols == 0)
    return 0;
  const uint16_t read = state.entries_seen < state.symbol_count
                            ? state.entries_seen
                            : state.symbol_count;
  return 8u * read;
}

uint16_t ReadSymbolSlots::slot(uint32_t at) {
  uint8_t bytes[2];
  pc().copy_from(symbol_slot(at), bytes, 2);
  return uint16_t(bytes[0] | bytes[1] << 8);
}

void ReadSymbolSlots::set_slot(uint32_t at, uint16_t value) {
  const uint8_t bytes[2] = {uint8_t(value), uint8_t(value >> 8)};
  pc().copy_to(symbol_slot(at), bytes, 2);
}

void ReadSymbolSlots::clear_slots(uint32_t count) {
  const uint32_t bytes = count * 2;
  for (uint32_t done = 0; done < bytes; done += clear_chunk_bytes) {
    const uint32_t left = bytes - done;
    pc().copy_to(FarPtr{0, uint16_t(state.symbols + (done >> 4))}, zero_bytes,
                 uint16_t(left < clear_chunk_bytes ? left : clear_chunk_bytes));
  }
}

// The run's one index, beside the UniqueTable: it keeps a table of
// thousands of distinct entries from costing the square of its size.
namespace {

#if defined(KVNX_INDEX_IN_READ_SYMBOLS)
constinit ReadSymbolSlots unique_index;
#else
StaticSlots unique_index;
#endif

} // namespace

bool find_or_add(const SymbolEntry &entry) {
  return unique_index.find_or_add(entry);
}

bool unique_index_ready_for_walk() { return unique_index.ready_for_walk(); }

bool find_or_add_walked(const SymbolEntry &entry, uint8_t *records) {
  return unique_index.find_or_add_walked(entry, records);
}

uint16_t unique_record_of(const SymbolEntry &entry, const uint8_t *records) {
  return unique_index.record_of(entry, records);
}
