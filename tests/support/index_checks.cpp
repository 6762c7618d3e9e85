#include "tests/support/index_checks.h"

#include <string.h>

#include "program/ground/run_state.h"
#include "program/run/main_sequence.h"
#include "program/symbols/unique_index.h"
#include "program/symbols/unique_table.h"
#include "tests/support/pc_run.h"
#include "tests/support/safety_checked_run.h"
#include "tests/support/safety_watch.h"
#include "tests/support/unique_tables.h"

namespace {

// Enough for the index to start afresh and double six times; a longer
// table only makes each input slower, the plain search being quadratic.
constexpr uint16_t most_entries = 512;

std::vector<uint8_t> bytes_of(const SymbolEntry &entry) {
  const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&entry);
  return std::vector<uint8_t>(bytes, bytes + sizeof entry);
}

// An entry from two bytes: few names and addresses, so that repeats are
// common and slots collide; the zero word, which takes no part in
// equality, varies; a name may end early, and one in sixteen is empty.
SymbolEntry entry_of(uint8_t low, uint8_t high) {
  SymbolEntry entry{};
  if ((high & 0x0F) == 0)
    return entry;
  static const char letters[] = "ABCDEFGH";
  const int length = 1 + (low & 7);
  for (int i = 0; i < length; ++i)
    entry.name[i] = letters[(low >> 3) % 8 + i % 2];
  entry.address.offset = uint16_t(high >> 4);
  entry.address.segment = uint16_t((high >> 1) & 3);
  entry.zero_word = uint16_t(low >> 7);
  return entry;
}

struct Walks {
  std::vector<std::string> &faults;
  ReadSymbolSlots index;
  uint16_t symbols = 0, indexed = 0, plain = 0;
  uint16_t indexed_count = 0, plain_count = 0;

  bool fresh_blocks(uint16_t capacity) {
    return pc().dos_alloc(capacity, symbols) &&
           pc().dos_alloc(capacity, indexed) && pc().dos_alloc(capacity, plain);
  }

  void load(const std::vector<SymbolEntry> &table) {
    state.symbols = symbols;
    for (size_t i = 0; i < table.size(); ++i)
      pc().copy_to(FarPtr{0, uint16_t(symbols + i)},
                   reinterpret_cast<const uint8_t *>(&table[i]), 16);
    state.symbol_count = uint16_t(table.size());
    indexed_count = plain_count = 0;
  }

  void fault(const std::string &text) { faults.push_back(text); }

  // Each entry read as the walk reads it, then searched both ways; a
  // lookup of an earlier entry and of one never added between.
  void walk(const std::vector<SymbolEntry> &table) {
    for (uint16_t k = 0; k < table.size(); ++k) {
      SymbolEntry entry;
      pc().copy_from(FarPtr{0, uint16_t(symbols + k)},
                     reinterpret_cast<uint8_t *>(&entry), 16);
      if (bytes_of(entry) != bytes_of(table[k]))
        return fault("entry " + std::to_string(k) +
                     " was changed before the walk read it");
      state.entries_seen = uint16_t(k + 1);
      const bool found = search_table(
          entry, indexed, indexed_count,
          [&](const SymbolEntry &e) { return index.find_or_add(e); });
      if (found != search_table(entry, plain, plain_count, find_or_add_linear))
        return fault("entry " + std::to_string(k) + " found " +
                     (found ? "" : "not ") + "where the plain search says " +
                     (found ? "not" : "so"));
      if (k % 4 == 3)
        look_up(table[k / 2]);
    }
    if (bytes_of_table(indexed, indexed_count) !=
        bytes_of_table(plain, plain_count))
      fault("the table differs from the plain search's");
  }

  void look_up(const SymbolEntry &entry) {
    state.unique_table = indexed;
    state.unique_count = indexed_count;
    const uint16_t by_index = index.record_of(entry);
    if (by_index != unique_record_of_linear(entry))
      fault("a lookup answers otherwise than the plain search");
  }
};

void run_walks(const uint8_t *data, size_t size,
               std::vector<std::string> &faults) {
  PcRig rig(quiet_setup({}, {{"KVNX_MEMORY", "600"}}));
  CheckingPc checking(rig.pc(), faults);
  machine = &checking;
  Walks walks{faults, {}};
  if (!walks.fresh_blocks(most_entries))
    return;
  for (size_t at = 1; at + 2 <= size && faults.empty();) {
    const uint16_t head = uint16_t(data[at] | data[at + 1] << 8);
    at += 2;
    // The top bit of the count asks for blocks of their own; without it
    // the table takes the place of the one before, slots and all.
    if ((head & 0x8000) && !walks.fresh_blocks(most_entries))
      break;
    std::vector<SymbolEntry> table;
    const uint16_t count = uint16_t((head & 0x7FFF) % most_entries + 1);
    for (uint16_t i = 0; i < count; ++i, at += 2)
      table.push_back(at + 1 < size ? entry_of(data[at], data[at + 1])
                                    : entry_of(uint8_t(i), uint8_t(i >> 4)));
    walks.load(table);
    walks.walk(table);
  }
  machine = nullptr;
}

// The walk over the symbol table seen from outside: the block as loaded,
// taken when the walk reads its first entry, and each entry as the walk
// reads it.
class WalkWatch final : public ForwardingPc {
public:
  explicit WalkWatch(Pc &inner) : ForwardingPc(inner) {}

  void copy_from(FarPtr src, uint8_t *dest, uint16_t bytes) override {
    ForwardingPc::copy_from(src, dest, bytes);
    const uint16_t k = uint16_t(src.segment - state.symbols);
    if (bytes != 16 || src.offset != 0 || state.symbols == 0 ||
        src.segment < state.symbols || k >= state.symbol_count ||
        k != read.size())
      return;
    if (k == 0)
      loaded = copy_of_block();
    read.emplace_back(dest, dest + 16);
  }

  std::vector<std::vector<uint8_t>> loaded, read;

private:
  std::vector<std::vector<uint8_t>> copy_of_block() {
    std::vector<std::vector<uint8_t>> block(state.symbol_count,
                                            std::vector<uint8_t>(16));
    for (uint16_t i = 0; i < state.symbol_count; ++i)
      ForwardingPc::copy_from(FarPtr{0, uint16_t(state.symbols + i)},
                              block[i].data(), 16);
    return block;
  }
};

// The plain search over the entries as the walk read them: the records of
// their first appearances, and how many repeat one.
void check_whole_walk(const WalkWatch &watch,
                      std::vector<std::string> &faults) {
  std::vector<std::vector<uint8_t>> records;
  uint16_t repeats = 0;
  for (size_t k = 0; k < watch.read.size(); ++k) {
    if (watch.read[k] != watch.loaded[k])
      return faults.push_back("entry " + std::to_string(k) +
                              " was changed before the walk read it");
    bool seen = false;
    for (const auto &record : records)
      seen = seen ||
             (memcmp(record.data(), watch.read[k].data(), 10) == 0 &&
              memcmp(record.data() + 12, watch.read[k].data() + 12, 4) == 0);
    if (!seen)
      records.push_back(watch.read[k]);
    repeats = uint16_t(repeats + (seen && k > 0));
  }
  std::vector<uint8_t> expected;
  for (const auto &record : records)
    expected.insert(expected.end(), record.begin(), record.end());
  if (state.unique_count != records.size() ||
      bytes_of_table(state.unique_table, state.unique_count) != expected ||
      state.duplicate_count != repeats)
    faults.push_back("the UniqueTable or the duplicate count differs from "
                     "the plain search's");
}

void run_whole(const uint8_t *data, size_t size,
               std::vector<std::string> &faults) {
  const RunInput input = decode_run_input(data + 1, size - 1);
  PcRig rig(setup_of(input));
  CheckingPc checking(rig.pc(), faults);
  WalkWatch watch(checking);
  const std::optional<int> code = rig.call([&] {
    machine = &watch;
    korvanex_main(watch);
  });
  machine = &rig.pc();
  if (code == 0 && state.entries_seen == state.symbol_count &&
      !watch.read.empty())
    check_whole_walk(watch, faults);
  machine = nullptr;
}

} // namespace

std::vector<std::string> faults_of_index_input(const uint8_t *data,
                                               size_t size) {
  std::vector<std::string> faults;
  if (size > 0 && (data[0] & 1))
    run_whole(data, size, faults);
  else
    run_walks(data, size, faults);
  return faults;
}

std::vector<uint8_t>
encode_index_walks(const std::vector<std::vector<uint16_t>> &tables) {
  std::vector<uint8_t> bytes{0};
  for (const std::vector<uint16_t> &table : tables) {
    const uint16_t count = uint16_t(table.size() - 1);
    bytes.push_back(uint8_t(count));
    bytes.push_back(uint8_t(count >> 8));
    for (uint16_t entry : table) {
      bytes.push_back(uint8_t(entry));
      bytes.push_back(uint8_t(entry >> 8));
    }
  }
  return bytes;
}
