// The search for an equal record in the UniqueTable. Its answers, and the
// table's contents and order, are those of the search from the first record
// upwards. The host build keeps an index beside the table, a hash of the 14
// compared bytes in a static table, so that a table of thousands of
// distinct entries is not quadratic; a DOS build may leave it out.
#include "symbols/unique_table.h"

namespace {

void append_record(const SymbolEntry &entry) {
  pc().copy_to(
      FarPtr{0, static_cast<uint16_t>(state.unique_table + state.unique_count)},
      reinterpret_cast<const uint8_t *>(&entry), sizeof entry);
  ++state.unique_count;
}

} // namespace

SymbolEntry unique_record(uint16_t index) {
  SymbolEntry record;
  pc().copy_from(FarPtr{0, static_cast<uint16_t>(state.unique_table + index)},
                 reinterpret_cast<uint8_t *>(&record), sizeof record);
  return record;
}

bool same_entry(const SymbolEntry &a, const SymbolEntry &b) {
  for (uint16_t i = 0; i < sizeof a.name; ++i)
    if (a.name[i] != b.name[i])
      return false;
  return a.address.offset == b.address.offset &&
         a.address.segment == b.address.segment;
}

bool find_or_add_linear(const SymbolEntry &entry) {
  for (uint16_t i = 0; i < state.unique_count; ++i)
    if (same_entry(unique_record(i), entry))
      return true;
  append_record(entry);
  return false;
}

#if !defined(KVNX_NO_UNIQUE_INDEX)

namespace {

// Twice the most records a table can hold, so a probe always ends.
constexpr uint32_t slot_count = 1u << 17;
constexpr uint32_t slot_mask = slot_count - 1;

// Record number + 1 of each indexed record; 0 is a free slot.
uint16_t slots[slot_count];
uint16_t indexed_table;
uint16_t indexed_count;
bool index_cleared;

uint32_t hash_of(const SymbolEntry &entry) {
  const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&entry);
  uint32_t hash = 2166136261u;
  for (uint16_t i = 0; i < sizeof entry; ++i) {
    if (i == 10 || i == 11) // the zero word takes no part
      continue;
    hash = (hash ^ bytes[i]) * 16777619u;
  }
  return hash ^ (hash >> 17);
}

// The slot holding a record equal to the entry, or the free slot where it
// belongs.
uint32_t slot_of(const SymbolEntry &entry) {
  uint32_t slot = hash_of(entry) & slot_mask;
  while (
      slots[slot] != 0 &&
      !same_entry(unique_record(static_cast<uint16_t>(slots[slot] - 1)), entry))
    slot = (slot + 1) & slot_mask;
  return slot;
}

// Brings the index level with the table in memory: a new table, or one
// that was emptied, starts it afresh; records appended without it join it.
void catch_up_index() {
  if (!index_cleared || indexed_table != state.unique_table ||
      indexed_count > state.unique_count) {
    for (uint32_t i = 0; i < slot_count; ++i)
      slots[i] = 0;
    indexed_table = state.unique_table;
    indexed_count = 0;
    index_cleared = true;
  }
  while (indexed_count < state.unique_count) {
    const SymbolEntry record = unique_record(indexed_count);
    slots[slot_of(record)] = ++indexed_count;
  }
}

} // namespace

void forget_unique_index() { index_cleared = false; }

bool find_or_add(const SymbolEntry &entry) {
  catch_up_index();
  const uint32_t slot = slot_of(entry);
  if (slots[slot] != 0)
    return true;
  append_record(entry);
  slots[slot] = ++indexed_count;
  return false;
}

#else

void forget_unique_index() {}

bool find_or_add(const SymbolEntry &entry) { return find_or_add_linear(entry); }

#endif
