// The rules of an entry, the UniqueTable search with and without its
// index, and the walk's counts and windows.
#include <gtest/gtest.h>

#include <random>

#include "program/ground/run_state.h"
#include "program/screen/layouts.h"
#include "program/symbols/duplicates.h"
#include "program/symbols/entries.h"
#include "program/symbols/figures.h"
#include "program/symbols/unique_index.h"
#include "program/symbols/unique_table.h"
#include "tests/support/target_run.h"
#include "tests/support/unique_tables.h"

namespace {

using fixture::named;
using fixture::raw_entry;

struct EntryCase {
  const char *what;
  std::vector<uint8_t> bytes;
  EntryKind kind;
};

// Builds the 16 bytes of an entry: the name filled up with NULs to ten bytes, then the tail, whose
// first two bytes are the zero word and whose last four are the address. "ABC" gives 41h 42h 43h,
// seven zeros and the tail.
std::vector<uint8_t> name_bytes(const std::string &name,
                                std::vector<uint8_t> tail = {0, 0, 0, 0, 0,
                                                             0}) {
  std::vector<uint8_t> bytes(name.begin(), name.end());
  bytes.resize(10, 0);
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}

TEST(SymbolEntries, ValidateEachKindAndEdge) {
  // The row with a byte after the NUL passes its length of 5 explicitly; without it the string
  // would end at the NUL and the row would hold a plain, valid ABC.
  const EntryCase cases[] = {
      {"all zero", std::vector<uint8_t>(16, 0), EntryKind::empty},
      {"short name", name_bytes("ABC"), EntryKind::named},
      {"ten characters, no NUL", name_bytes("ABCDEFGHIJ"), EntryKind::named},
      {"every symbol character", name_bytes("aZ09_-$"), EntryKind::named},
      // A module named after its source file, !CENTRA.PRG.
      {"module of a file beginning with !", name_bytes("!CENTRA"),
       EntryKind::named},
      {"punctuation of DOS file names", name_bytes("#%&'()@^`"),
       EntryKind::named},
      {"braces and tilde", name_bytes("{DBU~1}"), EntryKind::named},
      {"any address", name_bytes("X", {0, 0, 0xFF, 0xFF, 0xFF, 0xFF}),
       EntryKind::named},
      {"byte after the NUL", name_bytes(std::string("ABC\0D", 5)),
       EntryKind::invalid},
      {"blank", name_bytes("AB C"), EntryKind::invalid},
      {"full stop", name_bytes("A.B"), EntryKind::invalid},
      {"byte 80h", name_bytes("A\x80"), EntryKind::invalid},
      {"byte FFh", name_bytes("A\xFF"), EntryKind::invalid},
      {"asterisk, as in a wildcard", name_bytes("A*"), EntryKind::invalid},
      {"plus", name_bytes("A+B"), EntryKind::invalid},
      {"question mark", name_bytes("A?"), EntryKind::invalid},
      {"double quote", name_bytes("A\"B"), EntryKind::invalid},
      {"backslash", name_bytes("A\\B"), EntryKind::invalid},
      {"brackets", name_bytes("A[1]"), EntryKind::invalid},
      {"control character", name_bytes("A\x01"), EntryKind::invalid},
      {"DEL", name_bytes("A\x7F"), EntryKind::invalid},
      {"no name, an address", name_bytes("", {0, 0, 1, 0, 0, 0}),
       EntryKind::invalid},
      {"zero word set, rest zero", name_bytes("", {1, 0, 0, 0, 0, 0}),
       EntryKind::invalid},
      {"zero word set on a name", name_bytes("ABC", {0, 1, 0, 0, 0, 0}),
       EntryKind::invalid},
  };
  for (const EntryCase &c : cases)
    EXPECT_EQ(validate_entry(raw_entry(c.bytes)), c.kind) << c.what;
}

TEST(SymbolEntries, SymbolCharactersAreExactlyTheListedOnes) {
  std::string accepted;
  // The counter is an int because a uint8_t would wrap from 255 to 0 and never end the loop. Bytes
  // are tried in ascending order, so the expected string must be in that order too.
  for (int b = 0; b < 256; ++b)
    if (is_symbol_char(uint8_t(b)))
      accepted += char(b);
  // Letters, digits and every punctuation mark that DOS allows in a file
  // name; no blank, no control character, nothing from 80h up.
  EXPECT_EQ(accepted, "!#$%&'()-0123456789@ABCDEFGHIJKLMNOPQRSTUVWXYZ^_`"
                      "abcdefghijklmnopqrstuvwxyz{}~");
}

// Two UniqueTables side by side: one searched by find_or_add, the other by
// the search from the first record without any index.
struct TwoTables {
  PcRig rig;
  uint16_t indexed = 0, linear = 0;
  // The run state has a single record count, so each table keeps its own here and search_table
  // swaps it in and out around a search.
  uint16_t indexed_count = 0, linear_count = 0;

  // The capacity is in paragraphs of 16 bytes, one for each record. The checks are EXPECT because
  // an ASSERT returns from its function, which a constructor does not allow.
  explicit TwoTables(uint16_t capacity) {
    EXPECT_TRUE(rig.pc().dos_alloc(capacity, indexed));
    EXPECT_TRUE(rig.pc().dos_alloc(capacity, linear));
  }
  bool add_indexed(const SymbolEntry &entry) {
    return search_table(entry, indexed, indexed_count, find_or_add);
  }
  bool add_linear(const SymbolEntry &entry) {
    return search_table(entry, linear, linear_count, find_or_add_linear);
  }
};

TEST(UniqueTable, IndexAnswersAsTheLinearSearch) {
  // Room for 3000 records, enough even if no entry repeated.
  TwoTables tables(3000);
  // A fixed seed, so that a failure at entry i comes back at the same entry in the next run.
  std::mt19937 random(1987);
  // Few names and addresses, so that repeats are common; the zero word
  // varies, and takes no part in equality.
  for (int i = 0; i < 3000; ++i) {
    // Six letters, three lengths, four values of one address word and two of the other make at
    // most 144 different entries; with "abc" below, 145 among 3000.
    SymbolEntry entry = named(std::string(1, char('A' + random() % 6)) +
                                  std::string(random() % 3, 'x'),
                              uint16_t(random() % 4), uint16_t(random() % 2));
    entry.zero_word = uint16_t(random() % 2);
    if (i % 7 == 0)
      entry = named("abc", 1, 1); // case differs from ABC
    // Stops at the first different answer, since from there on the two tables would no longer hold
    // the same records.
    ASSERT_EQ(tables.add_indexed(entry), tables.add_linear(entry)) << i;
  }
  EXPECT_EQ(tables.indexed_count, tables.linear_count);
  // Compares the zero words as well, so for entries equal in name and address both tables must
  // have kept the same one of them.
  EXPECT_EQ(bytes_of_table(tables.indexed, tables.indexed_count),
            bytes_of_table(tables.linear, tables.linear_count));
}

TEST(UniqueTable, IndexFollowsRecordsAddedWithoutIt) {
  TwoTables tables(8);
  tables.add_linear(named("A"));
  tables.add_linear(named("B"));
  // The calls below go to find_or_add directly, not through search_table, so the state must name
  // the table here; the count then moves in the state alone and linear_count stays at 2.
  state.unique_table = tables.linear;
  state.unique_count = tables.linear_count;
  // B was added by the linear search, so the index has to take in the two records already there
  // before it can answer. C is then new and becomes the third.
  EXPECT_TRUE(find_or_add(named("B")));
  EXPECT_FALSE(find_or_add(named("C")));
  state.unique_count = 0; // an emptied table starts the index afresh
  // The bytes of the old B are still in memory, but with a count of 0 they are no record, so B
  // must be added again.
  EXPECT_FALSE(find_or_add(named("B")));
  EXPECT_EQ(state.unique_count, 1);
}

// A walk over a table placed straight into memory.
struct Walk {
  PcRig rig;
  explicit Walk(const std::vector<SymbolEntry> &table) {
    const uint16_t count = uint16_t(table.size());
    // The UniqueTable gets as many paragraphs as the symbol table has entries, which suffices when
    // none repeats.
    EXPECT_TRUE(rig.pc().dos_alloc(count, state.unique_table));
    EXPECT_TRUE(rig.pc().dos_alloc(count, state.symbols));
    // Each entry fills one paragraph, so entry i starts at offset 0 of the segment i above the
    // table's first.
    for (uint16_t i = 0; i < count; ++i)
      rig.pc().copy_to(FarPtr{0, uint16_t(state.symbols + i)},
                       reinterpret_cast<const uint8_t *>(&table[i]), 16);
    state.symbol_count = count;
  }
  std::optional<int> run() {
    return rig.call([] { find_duplicates(); });
  }
};

TEST(FindDuplicates, CountsRepeatsByNameAndAddressAndModuleBoundaries) {
  Walk walk(fixture::modules_table(
      {{named("INKEY", 1, 2), named("inkey", 1, 2), named("INKEY", 1, 3)},
       {named("INKEY", 1, 2)},
       {},
       {named("LAST")}}));
  EXPECT_EQ(walk.run(), std::nullopt);
  // 9 entries: 3 boundaries after entry 0 and one INKEY repeat.
  EXPECT_EQ(state.entries_seen, 9);
  EXPECT_EQ(state.duplicate_count, 4);
  // The empty entry, INKEY and inkey at 1, 2, INKEY at 1, 3 and LAST: case and address both tell
  // entries apart. These 5 and the 4 duplicates make up the 9 entries seen.
  EXPECT_EQ(state.unique_count, 5);
  const PcRun run = walk.rig.outcome();
  EXPECT_EQ(last_symbol(run), "LAST");
  // The empty module's boundary shows as a blank line above LAST.
  EXPECT_EQ(last_module(run), "LAST");
  EXPECT_EQ(field_at(run, 18, 14, 10), "");
  // The Symbols window has a blank line there too, from the empty entry that opens LAST's module.
  EXPECT_EQ(field_at(run, 18, 11, 10), "");
}

TEST(FindDuplicates, OneEntryTableShowsNothing) {
  Walk walk({fixture::empty_entry()});
  EXPECT_EQ(walk.run(), std::nullopt);
  // The lone empty entry is still counted, as seen and as unique, though no window line comes of
  // it.
  EXPECT_EQ(state.entries_seen, 1);
  EXPECT_EQ(state.unique_count, 1);
  EXPECT_EQ(state.duplicate_count, 0);
  EXPECT_EQ(walk.rig.outcome().trace.find("bios scroll 01"), std::string::npos);
}

TEST(FindDuplicates, EmptyLastEntryGivesABlankSymbolLineOnly) {
  // The table is an empty entry, MAIN and another empty entry. The last one pushes MAIN up a line
  // in the Symbols window, while the Modules window still ends with MAIN.
  Walk walk(fixture::modules_table({{named("MAIN")}, {}}));
  EXPECT_EQ(walk.run(), std::nullopt);
  const PcRun run = walk.rig.outcome();
  EXPECT_EQ(last_symbol(run), "");
  EXPECT_EQ(field_at(run, 18, 11, 10), "MAIN");
  EXPECT_EQ(last_module(run), "MAIN");
}

// The statistics line and the five report fields with a 5-digit count.
TEST(Report, FiveDigitCountKeepsDuplicatesInPlace) {
  PcRig rig;
  // The counts are set by hand, without a walk, and keep the rule that unique entries and
  // duplicates add up to those seen.
  state.entries_seen = 18000;
  state.unique_count = 17000;
  state.duplicate_count = 1000;
  rig.call([] {
    show_statistics();
    show_report();
  });
  const PcRun run = rig.outcome();
  // Read with cells_text, which keeps the blanks that field_at would trim, so the padding after
  // each number is checked as well.
  EXPECT_EQ(cells_text(run.screen, 16, 17, 46),
            "InFile Symbol Count: 18000  Duplicates: 1000  ");
  // At 16 bytes an entry, 18000 entries take 288000 bytes and 17000 take 272000; the 1000
  // duplicates save 16000, which shows twice.
  EXPECT_EQ(
      report_figures(run),
      (std::vector<std::string>{"1000", "288000", "272000", "16000", "16000"}));
}

TEST(Report, NoDuplicates) {
  PcRig rig;
  state.entries_seen = state.unique_count = 1;
  rig.call([] {
    show_statistics();
    show_report();
  });
  const PcRun run = rig.outcome();
  // One digit and six blanks take the same seven cells as 18000 and two blanks, so "Duplicates"
  // starts in the same column as in the test above.
  EXPECT_EQ(field_at(run, 16, 17, 46),
            "InFile Symbol Count: 1      Duplicates: 0");
  EXPECT_EQ(report_figures(run),
            (std::vector<std::string>{"0", "16", "16", "0", "0"}));
}

} // namespace
