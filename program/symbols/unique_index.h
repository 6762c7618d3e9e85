// The index of the UniqueTable: an open-addressing hash of the 14 compared
// bytes of each record, each slot holding a record number + 1 (0 is a free
// slot). Its answers, and the table's contents and order, are those of the
// search from the first record upwards. What it knows of the table is the
// run's (state.unique_index), so that a new run starts it afresh. The
// builds differ in where the slots live, how many there are and the hash
// that spreads the records over them, never in an answer: the host build
// keeps them in a static table, KVNX.COM in the part of the symbol table's
// block that the walk has already read.
#pragma once

#include "program/ground/run_state.h"

class UniqueIndex {
public:
  // What find_or_add_linear answers, and how it leaves the table. Where
  // the slots have no room yet, it is that search.
  bool find_or_add(const SymbolEntry &entry);
  // The number of the record equal to the entry, or unique_count where the
  // table holds none; the table stays as it is. `records`: the table's
  // block in place (Pc::paragraphs_in_place), or null.
  uint16_t record_of(const SymbolEntry &entry,
                     const uint8_t *records = nullptr);
  // Makes the index ready as find_or_add does; true when it then has room
  // for every entry of the symbol table (symbol_count), so that the walk
  // over it need not ask again for each entry.
  bool ready_for_walk();
  // find_or_add of a validated entry, after ready_for_walk said true and
  // with nothing but this call adding to the table since. `records`: the
  // table's block in place (Pc::paragraphs_in_place), or null.
  bool find_or_add_walked(const SymbolEntry &entry, uint8_t *records) {
    return find_or_add_indexed(entry, true, records);
  }

protected:
  constexpr UniqueIndex() = default;
  // The most slots there is room for at this moment.
  virtual uint32_t room() = 0;
  // Where the slots are: when it changes the index starts afresh.
  virtual uint16_t place() = 0;
  virtual uint16_t slot(uint32_t at) = 0;
  virtual void set_slot(uint32_t at, uint16_t value) = 0;
  // Frees slots 0 to count - 1.
  virtual void clear_slots(uint32_t count) = 0;
  // The records a fresh index makes room for at once; beyond them it
  // doubles, indexing the table anew each time.
  virtual uint32_t records_foreseen() { return 0; }

private:
  bool ready_for_one_more();
  // `zero_words`: the entry's and every record's zero word are known to be
  // zero. `records`: the table's block in place, or null.
  bool record_equals(uint16_t index, const SymbolEntry &entry, bool zero_words,
                     const uint8_t *records);
  uint32_t slot_of(const SymbolEntry &entry, bool zero_words,
                   const uint8_t *records);
  bool find_or_add_indexed(const SymbolEntry &entry, bool zero_words,
                           uint8_t *records);
};

// The host build's slots: a static table with room for the largest index.
class StaticSlots final : public UniqueIndex {
  uint32_t room() override { return most_slots; }
  uint16_t place() override { return 0; }
  uint16_t slot(uint32_t at) override { return slots_[at]; }
  void set_slot(uint32_t at, uint16_t value) override { slots_[at] = value; }
  void clear_slots(uint32_t count) override;
  // The whole table, whose block's size is known, so that no index is made
  // twice, and as much again: an index at most a quarter full, whose probes
  // meet fewer records of other entries than one half full.
  uint32_t records_foreseen() override { return 2u * state.symbol_count; }

  // Four times the most records a table can hold.
  static constexpr uint32_t most_slots = 1u << 18;
  uint16_t slots_[most_slots];
};

// KVNX.COM's slots, which a 64 KiB program has no room for: the walk over
// the symbol table reads each entry once, in order, so the paragraphs
// before the next entry are free, and they are always enough for an index
// at most half full. No memory is asked of DOS, so every run keeps the
// blocks, and the failures, that it has without the index.
class ReadSymbolSlots final : public UniqueIndex {
public:
  constexpr ReadSymbolSlots() = default;

private:
  uint32_t room() override;
  uint16_t place() override { return state.symbols; }
  uint16_t slot(uint32_t at) override;
  void set_slot(uint32_t at, uint16_t value) override;
  void clear_slots(uint32_t count) override;
};

// The run's index over its UniqueTable.
// True when an equal record is already in the UniqueTable; otherwise the
// entry is appended to it.
bool find_or_add(const SymbolEntry &entry);
// The number of the record equal to the entry, or unique_count where the
// table holds none; the table stays as it is. `records`: the table's block
// in place (Pc::paragraphs_in_place), or null.
uint16_t unique_record_of(const SymbolEntry &entry,
                          const uint8_t *records = nullptr);
// UniqueIndex::ready_for_walk and find_or_add_walked of the run's index.
bool unique_index_ready_for_walk();
bool find_or_add_walked(const SymbolEntry &entry, uint8_t *records);
