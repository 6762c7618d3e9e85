#include "platform/host/report/repeats.h"

#include <string.h>

#include <string>
#include <unordered_map>

#include "symbols/entries.h"
#include "symbols/unique_table.h"

namespace {

SymbolEntry symbol_at(uint16_t index) {
  SymbolEntry entry;
  pc().copy_from(FarPtr{0, static_cast<uint16_t>(state.symbols + index)},
                 reinterpret_cast<uint8_t *>(&entry), sizeof entry);
  return entry;
}

// The 14 bytes that make two entries equal: the name and the address.
std::string key_of(const SymbolEntry &entry) {
  std::string key(reinterpret_cast<const char *>(entry.name),
                  sizeof entry.name);
  key.append(reinterpret_cast<const char *>(&entry.address),
             sizeof entry.address);
  return key;
}

std::string name_of(const SymbolEntry &entry) {
  const char *name = reinterpret_cast<const char *>(entry.name);
  return std::string(name, strnlen(name, sizeof entry.name));
}

struct Occurrences {
  uint32_t count = 0;
  int last_module = -1;
  std::vector<std::string> modules;
};

} // namespace

std::vector<Repeat> find_repeats() {
  std::unordered_map<std::string, uint16_t> record_of;
  for (uint16_t i = 0; i < state.unique_count; ++i)
    record_of.emplace(key_of(unique_record(i)), i);
  std::vector<Occurrences> seen(state.unique_count);
  // A module is the run of entries after an empty one, as the Modules
  // window shows it: its first name is the name of that next entry. The
  // empty entry that ends a module counts in that module; entry 0 is in
  // none.
  int module = -1;
  std::string module_name;
  bool next_starts_module = false;
  for (uint16_t k = 0; k < state.entries_seen; ++k) {
    const SymbolEntry entry = symbol_at(k);
    if (next_starts_module) {
      ++module;
      module_name = name_of(entry);
    }
    next_starts_module = validate_entry(entry) == EntryKind::empty;
    Occurrences &occurrences = seen[record_of.at(key_of(entry))];
    ++occurrences.count;
    if (module >= 0 && occurrences.last_module != module) {
      occurrences.modules.push_back(module_name);
      occurrences.last_module = module;
    }
  }
  std::vector<Repeat> repeats;
  for (uint16_t i = 0; i < state.unique_count; ++i) {
    if (seen[i].count < 2)
      continue;
    const SymbolEntry record = unique_record(i);
    Repeat repeat{name_of(record),
                  {},
                  record.address,
                  seen[i].count,
                  std::move(seen[i].modules)};
    memcpy(repeat.bytes, record.name, sizeof repeat.bytes);
    repeats.push_back(std::move(repeat));
  }
  return repeats;
}
