// The three fixed screens, cell by cell, against their descriptions: the
// expected cells are painted here from the layout tables' descriptions, not
// from the program's table bytes.
#include <gtest/gtest.h>

#include "program/ground/run_state.h"
#include "program/screen/exits.h"
#include "program/screen/layouts.h"
#include "tests/support/pc_run.h"
#include "tests/support/screen_expect.h"

namespace {

// Code page 437's single vertical and horizontal box lines. The same bytes are written to screen
// memory, so each stands for one cell.
constexpr uint8_t V = 0xB3, H = 0xC4;
// In a text attribute the high half is the background and the low half the foreground: 0x1F is 1
// (blue) behind 15 (white).
constexpr uint8_t white_on_blue = 0x1F, black_on_grey = 0x70;

// The box takes columns 0 to 75 of rows 1 to 22. A failed ASSERT in here leaves only this helper,
// so the calling test still goes on to compare a partly painted screen.
void paint_help_screen(ExpectedScreen &e, const std::string &notice) {
  // One entry for each of rows 2 to 21, found as texts[row - 2], so the list must keep exactly 20.
  // The notice is entry 18 and lands on row 20, where the test reads it.
  const std::vector<std::string> texts = {
      "",
      "Korvanex -  The ONLY Clipper (tm) S'87 Symbol Packing Utility.",
      "",
      "Syntax:   KVNX  <InFile>   [/d]",
      "",
      "Korvanex assumes a file extension of .EXE for the InFile unless",
      "an alternative is specified. The OutFile will have that same name,",
      "with the InFile renamed after processing, to an .EXK extension.",
      "Similarly, the original (pre-compaction) overlay file(s) will",
      "be renamed to an .OVK extension, to differentiate them from the",
      "compacted overlay files, which will carry the .OVL extension.",
      "",
      "Korvanex may be used with all non-overlayed Clipper S'87 compiled",
      "files, as well as those overlayed with Clipper's Plink86 linker.",
      "",
      "The /d (or /D) switch will cause KVNX to duplicate the original",
      "DOS directory time/date stamp for the compacted file as well.",
      "",
      notice,
      ""};
  e.paint(0, 1, black_on_grey, ch(0xC9) + rep(0xCD, 74) + ch(0xBB));
  for (int row = 2; row <= 21; ++row) {
    const std::string &text = texts[size_t(row - 2)];
    // The border is column 0 and five blanks follow, so text begins at column 6 and has 69 of the
    // 74 inner cells.
    std::string content = text.empty() ? "" : "     " + text;
    content += rep(' ', 74 - int(content.size()));
    ASSERT_EQ(content.size(), 74u) << "row " << row;
    e.paint(0, row, black_on_grey, ch(0xBA) + content + ch(0xBA));
  }
  e.paint(0, 22, black_on_grey, ch(0xC8) + rep(0xCD, 74) + ch(0xBC));
}

// The frame rows of the main panel, then the six records over it.
void paint_main_panel(ExpectedScreen &e, const std::string &notice) {
  // Each row is 51 cells, columns 14 to 64. The ASSERT returns from the lambda alone: a row of the
  // wrong length is reported and left unpainted, and the other rows are still painted.
  auto frame = [&](int row, const std::string &cells) {
    ASSERT_EQ(cells.size(), 51u) << "row " << row;
    e.paint(14, row, white_on_blue, cells);
  };
  // The 18 cells of the name windows' side: border, 16 blanks, and the divider at column 14 + 17 =
  // 31. What follows must fill 33 cells, as in row 7: 8 of label, 24 blanks and the border.
  const std::string left = ch(V) + rep(' ', 16) + ch(V);
  frame(4, ch(0xDA) + rep(H, 49) + ch(0xBF));
  frame(5, ch(V) + rep(' ', 49) + ch(V));
  frame(6, ch(V) + ch(H) + "Symbols" + rep(H, 8) + ch(0xC2) + ch(H) +
               "Statistics" + rep(H, 16) + "Demo" + ch(H) + ch(V));
  frame(7, left + " InFile:" + rep(' ', 24) + ch(V));
  frame(8, left + " Load Size:" + rep(' ', 21) + ch(V));
  frame(9, left + " Symbol Table Size:" + rep(' ', 13) + ch(V));
  frame(10, left + rep(' ', 32) + ch(V));
  frame(11, left + " OutFile:" + rep(' ', 23) + ch(V));
  frame(12, left + " Load Size:" + rep(' ', 21) + ch(V));
  frame(13, ch(V) + ch(H) + "Modules" + rep(H, 8) + ch(0xB4) +
                " Symbol Table Size:" + rep(' ', 13) + ch(V));
  frame(14, left + rep(' ', 32) + ch(V));
  frame(15, left + " Time/date:" + rep(' ', 21) + ch(V));
  frame(16,
        ch(V) + ch(H) + "Messages" + rep(H, 7) + ch(0xC1) + rep(H, 32) + ch(V));
  frame(17, ch(V) + rep(' ', 49) + ch(V));
  frame(18, ch(V) + rep(' ', 49) + ch(V));
  frame(19, ch(0xC0) + rep(H, 3) + rep(' ', 43) + rep(H, 3) + ch(0xD9));
  // From here on later paint replaces earlier cells, so these must follow the frame rows. The
  // titles repeat letters already there only to change their colour; "Demo" keeps the frame's
  // white.
  e.paint(32, 5, 0x1E, "K o r v a n e x");
  // The notice fills columns 19 to 59 of the gap in the bottom border, columns 18 to 60, which
  // leaves one blank cell on each side.
  ASSERT_EQ(notice.size(), 41u);
  e.paint(19, 19, 0x1B, notice);
  e.paint(16, 6, 0x1D, "Symbols");
  e.paint(33, 6, 0x1D, "Statistics");
  e.paint(16, 13, 0x1D, "Modules");
  e.paint(16, 16, 0x1D, "Messages");
}

// The text must not be longer than `cells`: the subtraction is unsigned and would wrap to a huge
// length.
std::string padded(const std::string &text, size_t cells) {
  return text + std::string(cells - text.size(), ' ');
}

TEST(ScreenLayouts, HelpScreenOnAClearedScreen) {
  const PcRun run = run_program(quiet_setup());
  EXPECT_EQ(run.exit_code, 0);
  // The notice's wording is free; it must be text inside its row.
  const std::string notice = cells_text(run.screen, 6, 20, 69);
  // Without this a blank row would pass, as the notice expected below is taken from the screen
  // itself.
  ASSERT_NE(notice.find_first_not_of(' '), std::string::npos);
  ExpectedScreen expected;
  // Trailing blanks are cut because the painter fills the row up to the border again. The wording
  // is free, but the notice's place, colour and surrounding cells are still compared.
  paint_help_screen(expected,
                    notice.substr(0, notice.find_last_not_of(' ') + 1));
  EXPECT_TRUE(same_screen(expected, run.screen));
}

TEST(ScreenLayouts, MainPanelWithNamesAndMessage) {
  // No such file: the run ends at the open with the panel drawn.
  const PcRun run = run_program(quiet_setup({"nosuch"}));
  EXPECT_EQ(run.exit_code, 255);
  const std::string notice = cells_text(run.screen, 19, 19, 41);
  ASSERT_NE(notice.find_first_not_of(' '), std::string::npos);
  ExpectedScreen expected;
  paint_main_panel(expected, notice);
  // Both name fields hold the typed name in capitals with the default extension, though the open
  // then fails.
  expected.paint(41, 7, white_on_blue, "NOSUCH.EXE ");
  expected.paint(41, 11, white_on_blue, "NOSUCH.EXE ");
  expected.paint(16, 17, 0x4F,
                 padded(" ERROR: Unable to open target file.", 47));
  EXPECT_TRUE(same_screen(expected, run.screen));
}

// The records are shown on a PC where no run has cleared or drawn anything, so the box and its
// slots are the only cells expected. Seven rows and five slots make twelve pieces, as many as the
// records asked for.
TEST(ScreenLayouts, ReportBoxWithItsRedSlots) {
  PcRig rig(quiet_setup());
  rig.call([] { show_records(state.report_box, 12); });
  const PcRun run = rig.outcome();
  const std::string text = cells_text(run.screen, 7, 14, 66);
  ExpectedScreen e;
  e.paint(5, 9, black_on_grey, ch(0xDA) + rep(H, 67) + ch(0xBF));
  e.paint(5, 10, black_on_grey,
          ch(V) + " Korvanex has located" + rep(' ', 7) +
              "duplicate symbols in your program. The " + ch(V));
  e.paint(5, 11, black_on_grey,
          ch(V) + " symbol table was" + rep(' ', 8) + "bytes, but would be" +
              rep(' ', 8) + "bytes if you" + rep(' ', 3) + ch(V));
  e.paint(5, 12, black_on_grey,
          ch(V) + " owned a copy of Korvanex. That means your .EXE would be" +
              rep(' ', 11) + ch(V));
  e.paint(5, 13, black_on_grey,
          ch(V) + " bytes smaller, and you would have" + rep(' ', 8) +
              "bytes more free RAM for" + rep(' ', 2) + ch(V));
  e.paint(5, 14, black_on_grey, ch(V) + " " + text + ch(V));
  e.paint(5, 15, black_on_grey, ch(0xC0) + rep(H, 67) + ch(0xD9));
  const uint8_t yellow_on_red = 0x4E;
  // The slots go over the box's gaps and must be painted after it. The gap in row 10 is columns 27
  // to 33; the slot takes 28 to 32, one blank being left on either side.
  e.paint(28, 10, yellow_on_red, rep(' ', 5));
  e.paint(24, 11, yellow_on_red, rep(' ', 6));
  e.paint(51, 11, yellow_on_red, rep(' ', 6));
  e.paint(63, 12, yellow_on_red, rep(' ', 6));
  e.paint(41, 13, yellow_on_red, rep(' ', 6));
  EXPECT_TRUE(same_screen(e, run.screen));
  // Row 14 is expected to hold what was read from it, so only this check notices an empty one.
  EXPECT_NE(text.find_first_not_of(' '), std::string::npos);
}

// Every record that is shown by itself: where it lands and what it holds.
TEST(ScreenLayouts, FieldAndMessageRecords) {
  struct Case {
    ScreenRecord *record;
    int column, row;
    uint8_t attribute;
    std::string text;
  };
  const std::string lower = " (lower message line)";
  // A field of blanks is still tested, because its attribute differs from the untouched screen.
  // The record pointers are gathered once and serve all the rigs below, so the records must stay
  // in place.
  const std::vector<Case> cases = {
      {state.infile_load_size_field, 44, 8, white_on_blue, rep(' ', 19)},
      {state.infile_table_size_field, 52, 9, white_on_blue, rep(' ', 15)},
      {state.outfile_table_size_field, 52, 13, white_on_blue, rep(' ', 15)},
      {state.time_date_field, 44, 15, white_on_blue, rep(' ', 17)},
      {state.statistics_line, 16, 17, white_on_blue,
       "InFile Symbol Count:" + rep(' ', 8) + "Duplicates:" + rep(' ', 7)},
      {state.blank_lower_line, 16, 18, white_on_blue, rep(' ', 46)},
      {state.date_preserved_line, 16, 18, white_on_blue,
       rep(' ', 30) + "(Date Preserved)"},
      {state.thanks_line, 16, 18, white_on_blue,
       padded("Thanks for trying the Korvanex demo!", 46)},
      {state.report_fields, 28, 10, 0x4E, rep(' ', 5)},
      {error_record(msg_illegal_filespec), 16, 17, 0x4F,
       padded(" ERROR: Illegal character(s) in Filespec.", 47)},
      {error_record(msg_syntax_error), 16, 17, 0x4F,
       padded(" ERROR: Syntax error on command line.", 47)},
      {error_record(msg_no_memory), 16, 17, 0x4F,
       padded(" ERROR: Inadequate memory to run KVNXDEMO.", 47)},
      {error_record(msg_open_target), 16, 17, 0x4F,
       padded(" ERROR: Unable to open target file.", 47)},
      {error_record(msg_invalid_target), 16, 17, 0x4F,
       padded(" ERROR: Invalid Target or unknown Overlay Mgr.", 47)},
      {error_record(msg_read_target), 16, 17, 0x4F,
       padded(" ERROR: Unable to read target file.", 47)},
      {error_record(msg_set_pointer), 16, 17, 0x4F,
       padded(" ERROR: Unable to set file pointer.", 47)},
      {error_record(msg_missing_overlay), 16, 17, 0x4F,
       padded(" ERROR: Missing overlay:", 47)},
      {error_record(msg_invalid_symbol), 16, 17, 0x4F,
       padded(" ERROR: Invalid Symbol encountered.", 47)},
  };
  for (const Case &c : cases) {
    // A new PC for each record keeps the cells of the one before out of the comparison, and any
    // cell painted beyond the expected text shows up as a difference.
    PcRig rig(quiet_setup());
    rig.call([&] { show_record(c.record); });
    ExpectedScreen expected;
    expected.paint(c.column, c.row, c.attribute, c.text);
    EXPECT_TRUE(same_screen(expected, rig.outcome().screen)) << c.text;
  }
}

// Rewritten templates are put back by the reset of the next run.
TEST(ScreenLayouts, EachRunStartsFromTheTemplates) {
  // The long name goes first so that anything it left in the name field would show behind the
  // shorter "X.EXE". The 23 cells compared reach column 63, the last before the panel's border.
  run_program(quiet_setup({"averyveryverylongname"}));
  const PcRun run = run_program(quiet_setup({"x"}));
  EXPECT_EQ(cells_text(run.screen, 41, 7, 23), padded("X.EXE", 23));
}

} // namespace
