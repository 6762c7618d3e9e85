#include "report/repeats.h"

#include <string.h>

#include <string>

#include "program/symbols/duplicates.h"
#include "program/symbols/unique_index.h"
#include "program/symbols/unique_table.h"

namespace {

std::string name_of(const SymbolEntry &entry) {
  const char *name = reinterpret_cast<const char *>(entry.name);
  return std::string(name, strnlen(name, sizeof entry.name));
}

// The walk's own test of an empty entry (all its bytes zero), without the
// rest of its checks: every entry walked again here has passed them.
bool is_empty_entry(const SymbolEntry &entry) {
  static constexpr SymbolEntry empty{};
  return memcmp(&entry, &empty, sizeof entry) == 0;
}

// A record met in a module, once per module.
struct Meeting {
  uint16_t record;
  uint32_t module; // from 1
};

} // namespace

std::vector<Repeat> find_repeats() {
  std::vector<uint32_t> counts(state.unique_count, 0);
  std::vector<uint32_t> last_module(state.unique_count, 0);
  std::vector<Meeting> meetings;
  // A module is the run of entries after an empty one, as the Modules
  // window shows it: its first name is the name of that next entry. The
  // empty entry that ends a module counts in that module; entry 0 is in
  // none.
  std::vector<std::string> module_names;
  bool next_starts_module = false;
  // The records are compared where they lie, where the PC lends them.
  const uint8_t *records =
      pc().paragraphs_in_place(state.unique_table, state.unique_count);
  for (uint16_t k = 0; k < state.entries_seen; ++k) {
    const SymbolEntry entry = symbol_entry(k);
    if (next_starts_module)
      module_names.push_back(name_of(entry));
    next_starts_module = is_empty_entry(entry);
    // Every entry of a completed walk is in the UniqueTable.
    const uint16_t record = unique_record_of(entry, records);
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
