// KVNX.COM's index of the UniqueTable, whose slots live in the paragraphs
// of the symbol table that the walk has read, run here on the emulated PC:
// it answers as the search from the first record upwards, leaves the table
// as that search does, and never touches an entry still to be read.
#include <gtest/gtest.h>

#include <random>

#include "program/ground/run_state.h"
#include "program/symbols/unique_index.h"
#include "program/symbols/unique_table.h"
#include "tests/support/target_run.h"
#include "tests/support/unique_tables.h"

namespace {

using fixture::named;

std::vector<uint8_t> bytes_of_entry(const SymbolEntry &entry) {
  const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&entry);
  return std::vector<uint8_t>(bytes, bytes + sizeof entry);
}

SymbolEntry read_entry(uint16_t segment) {
  SymbolEntry entry;
  pc().copy_from(FarPtr{0, segment}, reinterpret_cast<uint8_t *>(&entry),
                 sizeof entry);
  return entry;
}

// A symbol table in its block and two UniqueTables beside it: the walk
// searches one through KVNX.COM's index and the other by the plain search,
// entry after entry, as find_duplicates does.
struct DosWalk {
  PcRig rig;
  ReadSymbolSlots index;
  uint16_t indexed = 0, plain = 0;
  uint16_t indexed_count = 0, plain_count = 0;

  explicit DosWalk(uint16_t capacity) {
    EXPECT_TRUE(rig.pc().dos_alloc(capacity, state.symbols));
    EXPECT_TRUE(rig.pc().dos_alloc(capacity, indexed));
    EXPECT_TRUE(rig.pc().dos_alloc(capacity, plain));
  }

  void load(const std::vector<SymbolEntry> &table) {
    for (size_t i = 0; i < table.size(); ++i)
      pc().copy_to(FarPtr{0, uint16_t(state.symbols + i)},
                   reinterpret_cast<const uint8_t *>(&table[i]), 16);
    state.symbol_count = uint16_t(table.size());
    indexed_count = plain_count = 0;
  }

  // The walk over the loaded table; stops at the first disagreement.
  void walk(const std::vector<SymbolEntry> &table) {
    for (uint16_t k = 0; k < table.size(); ++k) {
      const SymbolEntry entry = read_entry(uint16_t(state.symbols + k));
      ASSERT_EQ(bytes_of_entry(entry), bytes_of_entry(table[k]))
          << "entry " << k << " was changed before the walk read it";
      state.entries_seen = uint16_t(k + 1);
      const bool found = search_table(
          entry, indexed, indexed_count,
          [&](const SymbolEntry &e) { return index.find_or_add(e); });
      ASSERT_EQ(found,
                search_table(table[k], plain, plain_count, find_or_add_linear))
          << "entry " << k;
    }
    EXPECT_EQ(indexed_count, plain_count);
    EXPECT_EQ(bytes_of_table(indexed, indexed_count),
              bytes_of_table(plain, plain_count));
  }
};

std::vector<SymbolEntry> table_of(size_t entries, size_t distinct) {
  std::vector<SymbolEntry> table{fixture::empty_entry()};
  for (size_t i = 1; i < entries; ++i) {
    const size_t n = (i - 1) % distinct + 1;
    table.push_back(
        named("SYM" + std::to_string(n), uint16_t(n >> 8), uint16_t(n)));
  }
  return table;
}

// Few names and addresses, so that repeats are common and slots collide;
// the zero word varies, and takes no part in equality; an empty entry
// starts each module.
std::vector<SymbolEntry> random_table(size_t entries) {
  std::mt19937 random(1987);
  std::vector<SymbolEntry> table{fixture::empty_entry()};
  while (table.size() < entries) {
    SymbolEntry entry = named(std::string(1, char('A' + random() % 6)) +
                                  std::string(random() % 3, 'x'),
                              uint16_t(random() % 4), uint16_t(random() % 2));
    entry.zero_word = uint16_t(random() % 2);
    if (random() % 9 == 0)
      entry = fixture::empty_entry();
    table.push_back(entry);
  }
  return table;
}

TEST(DosUniqueIndex, WalkAnswersAsThePlainSearch) {
  const struct {
    const char *what;
    std::vector<SymbolEntry> table;
  } cases[] = {
      {"all distinct", table_of(2500, 2500)},
      {"half repeated", table_of(2500, 1250)},
      {"all the same", table_of(2500, 1)},
      {"few names, modules", random_table(2500)},
      {"one entry", {fixture::empty_entry()}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    DosWalk walk(2500);
    walk.load(c.table);
    walk.walk(c.table);
  }
}

TEST(DosUniqueIndex, ANewTableInTheSameBlocksStartsAfresh) {
  DosWalk walk(600);
  walk.load(table_of(600, 600));
  walk.walk(table_of(600, 600));
  // The slots of the first walk now stand where the second table's
  // entries are read from.
  walk.load(table_of(500, 7));
  walk.walk(table_of(500, 7));
}

// Before the walk has read enough entries, or with no symbol table at all,
// the plain search answers; the index takes in its records once it has room.
TEST(DosUniqueIndex, PlainSearchUntilThereIsRoom) {
  PcRig rig;
  ReadSymbolSlots index;
  ASSERT_TRUE(rig.pc().dos_alloc(64, state.unique_table));
  ASSERT_TRUE(rig.pc().dos_alloc(64, state.symbols));
  state.symbol_count = 64;
  state.entries_seen = 0;
  EXPECT_FALSE(index.find_or_add(named("A")));
  EXPECT_FALSE(index.find_or_add(named("B")));
  EXPECT_TRUE(index.find_or_add(named("A")));
  state.entries_seen = 64;
  EXPECT_TRUE(index.find_or_add(named("B")));
  EXPECT_FALSE(index.find_or_add(named("C")));
  state.symbols = 0;
  EXPECT_TRUE(index.find_or_add(named("C")));
  EXPECT_EQ(state.unique_count, 3);
  EXPECT_EQ(bytes_of_table(state.unique_table, 3), [] {
    std::vector<uint8_t> bytes;
    for (const char *name : {"A", "B", "C"}) {
      const std::vector<uint8_t> record = bytes_of_entry(named(name));
      bytes.insert(bytes.end(), record.begin(), record.end());
    }
    return bytes;
  }());
}

} // namespace
