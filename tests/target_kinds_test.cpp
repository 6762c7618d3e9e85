// Each kind of target end to end: a plain program, an overlaid one with the
// start-up code behind the manager, one with it in the overlay area, and an
// MZ program that is neither; with their DOS calls and final screens.
#include <gtest/gtest.h>

#include "program/run/main_sequence.h"
#include "program/ground/run_state.h"
#include "tests/support/target_run.h"

namespace {

using fixture::named;

// Two modules; the second calls INKEY at the same address (a duplicate)
// and SPACE at another one (a new entry). Its empty start is a duplicate
// of entry 0.
std::vector<SymbolEntry> two_modules() {
  return fixture::modules_table(
      {{named("MAIN", 0x0210), named("INKEY", 0x1A00, 0x10),
        named("SPACE", 0x1A03, 0x10)},
       {named("CLIENTES", 0x0260), named("INKEY", 0x1A00, 0x10),
        named("SPACE", 0x1A06, 0x10)}});
}

void expect_two_modules_figures(const PcRun &run) {
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(field_at(run, 16, 17, 46),
            "InFile Symbol Count: 8      Duplicates: 2");
  // The report box covers the table sizes and the windows; its five report
  // fields: duplicates, table, without them, saved twice.
  EXPECT_EQ(report_figures(run),
            (std::vector<std::string>{"2", "128", "96", "32", "32"}));
  EXPECT_EQ(field_at(run, 16, 18, 46), "Thanks for trying the Korvanex demo!");
}

TEST(TargetKinds, PlainProgramFollowsTheChainFromTheEntryPoint) {
  fixture::Options options;
  options.table = two_modules();
  const fixture::Built built = fixture::build(options);
  ASSERT_EQ(built.table_position, 0x700u);
  const PcRun run = run_program(program_setup(built.bytes));
  const std::vector<std::string> expected = {
      "dos open A0 \"PROG.EXE\" -> 0005", "dos read 0005 0022 -> 0022",
      "dos filetime 0005 -> 1479 6000",   "dos seek 0005 00000000 -> ok",
      "dos alloc 0020 -> 0482",           "dos read 0005 0200 -> 0200",
      "dos seek 0005 00000300 -> ok", // (10h + 20h) x 16: the entry point
      "dos read 0005 00B0 -> 00B0",
      "dos seek 0005 00000580 -> ok", // the probe, 128 bytes before P0
      "dos read 0005 0008 -> 0008",
      "dos seek 0005 00000581 -> ok", // P1
      "dos read 0005 0004 -> 0004",
      "dos seek 0005 0000061C -> ok", // P2
      "dos read 0005 0004 -> 0004",
      "dos seek 0005 00000620 -> ok", // the bounds record
      "dos read 0005 0008 -> 0008",       "dos alloc 0008 -> 04A3",
      "dos alloc 0008 -> 04AC",           "dos seek 0005 00000700 -> ok",
      "dos read 0005 0080 -> 0080",       "dos exit 00"};
  EXPECT_EQ(target_calls(run), expected);
  expect_two_modules_figures(run);
}

TEST(TargetKinds, LaterLibraryRevisionTakesP1OneByteNearer) {
  fixture::Options options;
  options.table = two_modules();
  options.later_revision = true;
  const PcRun run = run_fixture(options);
  const std::vector<std::string> calls = target_calls(run);
  ASSERT_GT(calls.size(), 12u);
  EXPECT_EQ(calls[8], "dos seek 0005 00000580 -> ok");
  EXPECT_EQ(calls[10], "dos seek 0005 00000582 -> ok");
  expect_two_modules_figures(run);
}

TEST(TargetKinds, OverlaidWithStartupCodeBehindTheManager) {
  fixture::Options options;
  options.kind = fixture::Kind::behind_manager;
  options.table = two_modules();
  options.overlay_names = {"PROG1.OVL", "PROG2.OVL"};
  options.symtab_start = 0x4321; // ignored: the table follows the prefix
  const fixture::Built built = fixture::build(options);
  PcSetup setup = program_setup(built.bytes);
  setup.files.add("/work/PROG1.OVL", "overlay 1");
  setup.files.add("/work/PROG2.OVL", "overlay 2");
  const PcRun run = run_program(std::move(setup));
  const std::vector<std::string> calls = target_calls(run);
  auto at = [&](const std::string &line) {
    return std::find(calls.begin(), calls.end(), line) - calls.begin();
  };
  char table_seek[40], prefix_seek[40];
  snprintf(table_seek, sizeof table_seek, "dos seek 0005 %08X -> ok",
           built.table_position);
  snprintf(prefix_seek, sizeof prefix_seek, "dos seek 0005 %08X -> ok",
           built.prefix_position);
  // Manager entry, its data area, the overlay files, then the start-up code
  // at 200h:10h (file position (200h + 20h) x 16 + 10h).
  EXPECT_EQ(calls[6], "dos seek 0005 00001200 -> ok");
  EXPECT_LT(at("dos open C2 \"PROG1.OVL\" -> 0006"),
            at("dos close 0006 -> ok"));
  EXPECT_LT(at("dos open C2 \"PROG2.OVL\" -> 0006"),
            at("dos seek 0005 00002210 -> ok"));
  EXPECT_EQ(calls[at(table_seek) + 1], "dos read 0005 0080 -> 0080");
  EXPECT_EQ(calls[at(prefix_seek) + 1], "dos read 0005 0030 -> 0030");
  EXPECT_LT(at(table_seek), at(prefix_seek));
  expect_two_modules_figures(run);
}

// Header 20h paragraphs, start-up place 1234h:10h, terminal descriptor with
// file paragraph 800h, 10 prefix units and base paragraph 1000h: the code is
// not behind the manager, so it is sought in the overlay area.
TEST(TargetKinds, OverlaidWithStartupCodeInTheOverlayArea) {
  fixture::Options options;
  options.kind = fixture::Kind::in_overlay;
  options.table = two_modules();
  options.startup_paragraph = 0x1234;
  options.startup_offset = 0x10;
  PcRig rig(program_setup(fixture::build(options).bytes));
  EXPECT_EQ(rig.call([&] { korvanex_main(rig.pc()); }), 0);
  EXPECT_EQ(state.overlaid, 1);
  EXPECT_EQ(state.code_in_overlay, 1);
  EXPECT_EQ(state.overlay_shift, 0xFFFFF7E3u); // -2,077
  EXPECT_EQ(state.symtab_shift, 0xFFFFF7E3u);
  const PcRun run = rig.outcome();
  const std::vector<std::string> calls = target_calls(run);
  auto first_place = std::find(calls.begin(), calls.end(),
                               "dos seek 0005 00012550 -> ok"); // 75,088
  ASSERT_NE(first_place, calls.end());
  EXPECT_EQ(first_place[1], "dos read 0005 0100 -> 0000");   // past the end
  EXPECT_EQ(first_place[2], "dos seek 0005 0000A380 -> ok"); // 41,856
  EXPECT_EQ(first_place[3], "dos read 0005 0100 -> 0100");
  expect_two_modules_figures(run);
}

TEST(TargetKinds, ProgramThatIsNeitherIsRefusedAfterItsEntryCode) {
  fixture::Options options;
  options.kind = fixture::Kind::neither;
  const PcRun run = run_fixture(options);
  EXPECT_EQ(run.exit_code, 255);
  EXPECT_EQ(message_line(run), "ERROR: Invalid Target or unknown Overlay Mgr.");
  const std::vector<std::string> calls = target_calls(run);
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[calls.size() - 2], "dos read 0005 00B0 -> 00B0");
  EXPECT_EQ(calls.back(), "dos exit FF");
  EXPECT_EQ(infile_table_size(run), "");
}

} // namespace
