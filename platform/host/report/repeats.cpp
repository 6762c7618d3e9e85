#include "platform/host/report/repeats.h"

#include <string.h>

#include <string>

#include "symbols/duplicates.h"
#include "symbols/entries.h"
#include "symbols/unique_table.h"

namespace {

// The 14 bytes that make two entries equal, the name and the address, in
// two words.
struct EntryKey {
  uint64_t low = 0, high = 0;
  bool operator==(const EntryKey &other) const {
    return low == other.low && high == other.high;
  }
};

EntryKey key_of(const SymbolEntry &entry) {
  uint8_t bytes[16] = {};
  memcpy(bytes, entry.name, sizeof entry.name);
  memcpy(bytes + sizeof entry.name, &entry.address, sizeof entry.address);
  EntryKey key;
  memcpy(&key.low, bytes, 8);
  memcpy(&key.high, bytes + 8, 8);
  return key;
}

// The record of the UniqueTable that each entry is equal to: an open
// table of twice the records' count, so that every probe ends.
class RecordIndex {
public:
  RecordIndex() {
    size_t size = 2;
    while (size < 2u * state.unique_count)
      size *= 2;
    slots_.assign(size, 0);
    keys_.reserve(state.unique_count);
    for (uint16_t i = 0; i < state.unique_count; ++i) {
      keys_.push_back(key_of(unique_record(i)));
      slots_[slot_of(keys_.back())] = uint32_t(i) + 1;
    }
  }

  uint16_t record_of(const SymbolEntry &entry) const {
    return uint16_t(slots_[slot_of(key_of(entry))] - 1);
  }

private:
  size_t slot_of(const EntryKey &key) const {
    const size_t mask = slots_.size() - 1;
    size_t slot =
        size_t((key.low * 0x9E3779B97F4A7C15ull ^ key.high) >> 17) & mask;
    while (slots_[slot] != 0 && !(keys_[slots_[slot] - 1] == key))
      slot = (slot + 1) & mask;
    return slot;
  }

  std::vector<uint32_t> slots_; // record + 1; 0 is a free slot
  std::vector<EntryKey> keys_;
};

std::string name_of(const SymbolEntry &entry) {
  const char *name = reinterpret_cast<const char *>(entry.name);
  return std::string(name, strnlen(name, sizeof entry.name));
}

// A record met in a module, once per module.
struct Meeting {
  uint16_t record;
  uint32_t module; // from 1
};

} // namespace

std::vector<Repeat> find_repeats() {
  const RecordIndex index;
  std::vector<uint32_t> counts(state.unique_count, 0);
  std::vector<uint32_t> last_module(state.unique_count, 0);
  std::vector<Meeting> meetings;
  // A module is the run of entries after an empty one, as the Modules
  // window shows it: its first name is the name of that next entry. The
  // empty entry that ends a module counts in that module; entry 0 is in
  // none.
  std::vector<std::string> module_names;
  bool next_starts_module = false;
  for (uint16_t k = 0; k < state.entries_seen; ++k) {
    const SymbolEntry entry = symbol_entry(k);
    if (next_starts_module)
      module_names.push_back(name_of(entry));
    next_starts_module = validate_entry(entry) == EntryKind::empty;
    const uint16_t record = index.record_of(entry);
    ++counts[record];
    const uint32_t module = uint32_t(module_names.size());
    if (module > 0 && last_module[record] != module) {
      meetings.push_back(Meeting{record, module});
      last_module[record] = module;
    }
  }
  std::vector<Repeat> repeats;
  std::vector<uint32_t> repeat_of(state.unique_count, 0); // repeat + 1
  for (uint16_t i = 0; i < state.unique_count; ++i) {
    if (counts[i] < 2)
      continue;
    const SymbolEntry record = unique_record(i);
    Repeat repeat{name_of(record), {}, record.address, counts[i], {}};
    memcpy(repeat.bytes, record.name, sizeof repeat.bytes);
    repeats.push_back(std::move(repeat));
    repeat_of[i] = uint32_t(repeats.size());
  }
  for (const Meeting &meeting : meetings)
    if (repeat_of[meeting.record] != 0)
      repeats[repeat_of[meeting.record] - 1].modules.push_back(
          module_names[meeting.module - 1]);
  return repeats;
}
