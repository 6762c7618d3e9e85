#include "platform/host/report/repeats.h"

#include <string.h>

#include <string>
#include <unordered_map>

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

struct EntryKeyHash {
  size_t operator()(const EntryKey &key) const {
    return std::hash<uint64_t>()(key.low * 0x9E3779B97F4A7C15ull ^ key.high);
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

std::string name_of(const SymbolEntry &entry) {
  const char *name = reinterpret_cast<const char *>(entry.name);
  return std::string(name, strnlen(name, sizeof entry.name));
}

struct Occurrences {
  uint32_t count = 0;
  std::vector<uint32_t> modules; // numbers of the modules, each once
};

} // namespace

std::vector<Repeat> find_repeats() {
  std::unordered_map<EntryKey, uint16_t, EntryKeyHash> record_of;
  record_of.reserve(state.unique_count);
  for (uint16_t i = 0; i < state.unique_count; ++i)
    record_of.emplace(key_of(unique_record(i)), i);
  std::vector<Occurrences> seen(state.unique_count);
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
    Occurrences &occurrences = seen[record_of.at(key_of(entry))];
    ++occurrences.count;
    const uint32_t module = uint32_t(module_names.size());
    if (module > 0 &&
        (occurrences.modules.empty() || occurrences.modules.back() != module))
      occurrences.modules.push_back(module);
  }
  std::vector<Repeat> repeats;
  for (uint16_t i = 0; i < state.unique_count; ++i) {
    if (seen[i].count < 2)
      continue;
    const SymbolEntry record = unique_record(i);
    Repeat repeat{name_of(record), {}, record.address, seen[i].count, {}};
    memcpy(repeat.bytes, record.name, sizeof repeat.bytes);
    for (uint32_t module : seen[i].modules)
      repeat.modules.push_back(module_names[module - 1]);
    repeats.push_back(std::move(repeat));
  }
  return repeats;
}
