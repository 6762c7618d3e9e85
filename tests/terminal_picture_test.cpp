// The live screen's pictures, read back through a small terminal: every
// cell arrives with its glyph and colours, later pictures send only what
// changed, and the monochrome and colourless looks keep their rules.
#include <gtest/gtest.h>

#include "platform/emulated_pc/cp437.h"
#include "platform/host/screens.h"
#include "platform/host/terminal.h"
#include "tests/support/terminal_grid.h"

namespace {

// The terminal's colour number for an adapter colour.
int terminal_colour(int pc_colour) {
  // The adapter numbers blue 1 and red 4, the terminal red 1 and blue 4, so the table swaps the
  // lowest and highest of the three colour bits. Bit 3, brightness, passes unchanged: yellow 14
  // gives 8 + order[6] = 11.
  static const int order[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return (pc_colour & 8) + order[pc_colour & 7];
}

std::string glyph_of(uint8_t byte) {
  std::string glyph;
  append_cp437(glyph, byte);
  return glyph;
}

// Pseudo-random but repeatable: one seed gives the same cells on each run, so a failure can be
// reproduced. The byte comes from bits 16 to 23 because the low bits of such a generator repeat
// after short periods.
void fill(uint8_t *cells, uint32_t seed) {
  for (size_t i = 0; i < screen_bytes; ++i) {
    seed = seed * 1103515245u + 12345u;
    cells[i] = uint8_t(seed >> 16);
  }
}

// A failed ASSERT leaves only this helper, at the first wrong cell; the calling test goes on. All
// four high attribute bits count as background, so bit 7 means a bright background here.
void expect_colour_screen(const TerminalGrid &grid, const uint8_t *cells) {
  for (int row = 0; row < 25; ++row)
    for (int column = 0; column < 80; ++column) {
      const uint8_t *cell = cells + (row * 80 + column) * 2;
      const GridCell &shown = grid.at(column, row);
      ASSERT_EQ(shown.glyph, glyph_of(cell[0])) << column << "," << row;
      ASSERT_EQ(shown.fg, terminal_colour(cell[1] & 15))
          << column << "," << row;
      ASSERT_EQ(shown.bg, terminal_colour(cell[1] >> 4))
          << column << "," << row;
    }
}

// One grid takes the full first picture and then each set of changes on top, so a changed cell
// that a later picture leaves out still shows its old contents and fails the comparison.
TEST(TerminalPicture, EveryCellArrivesWithItsGlyphAndColoursFrameAfterFrame) {
  TerminalPicture picture(TerminalLook::colour);
  TerminalGrid grid;
  uint8_t cells[screen_bytes];
  fill(cells, 1);
  grid.feed(picture.changes(cells));
  expect_colour_screen(grid, cells);
  // Scattered changes and a scrolled block, as the name windows make.
  for (uint32_t frame = 2; frame < 6; ++frame) {
    for (int i = 0; i < 40; ++i)
      cells[(frame * 97 + i * 131) % screen_bytes] ^= uint8_t(frame * 37 + i);
    // Going downwards, each row is overwritten only after the row above has copied it. Bytes 32 to
    // 59 are columns 16 to 29.
    for (int row = 7; row < 12; ++row)
      for (int b = 32; b < 60; ++b)
        cells[row * 160 + b] = cells[(row + 1) * 160 + b];
    grid.feed(picture.changes(cells));
    expect_colour_screen(grid, cells);
  }
}

TEST(TerminalPicture, SendsOnlyWhatChanged) {
  TerminalPicture picture(TerminalLook::colour);
  uint8_t cells[screen_bytes];
  for (size_t i = 0; i < screen_bytes; i += 2)
    cells[i] = ' ', cells[i + 1] = 0x1F;
  // The screen has 2000 cells, each needing at least one byte for its glyph.
  EXPECT_GT(picture.changes(cells).size(), 2000u);
  EXPECT_EQ(picture.changes(cells), "");
  // Row 12, column 18 counted from 0 becomes 13;19, as the terminal counts from 1. The pen still
  // holds 1F from the first picture, so no colours are sent.
  cells[(12 * 80 + 18) * 2] = 'A';
  EXPECT_EQ(picture.changes(cells), "\x1b[13;19HA");
  cells[(3 * 80 + 5) * 2 + 1] = 0x4E; // yellow on red
  // Only the attribute changed, yet the blank must be sent again to take it on: foreground 14
  // becomes 11, code 93, and background 4 becomes 1, code 41.
  EXPECT_EQ(picture.changes(cells), "\x1b[4;6H\x1b[0;93;41m ");
}

// Reverse needs a light grey background under black, and underline needs foreground 1; colour
// pairs such as 1F and 4E keep only their intensity. 88 stays blank although its intensity bit is
// set.
TEST(TerminalPicture, MonochromeShowsTheAdaptersAttributes) {
  struct Case {
    uint8_t attribute;
    bool bold, underline, reverse, blank;
  };
  const Case cases[] = {
      {0x07, false, false, false, false}, {0x0F, true, false, false, false},
      {0x01, false, true, false, false},  {0x09, true, true, false, false},
      {0x70, false, false, true, false},  {0xF0, false, false, true, false},
      {0x00, false, false, false, true},  {0x88, false, false, false, true},
      {0x1F, true, false, false, false},  {0x4E, true, false, false, false},
  };
  uint8_t cells[screen_bytes] = {};
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
    cells[i * 2] = 'M', cells[i * 2 + 1] = cases[i].attribute;
  TerminalGrid grid;
  grid.feed(ansi_picture(cells, TerminalLook::mono));
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const GridCell &cell = grid.at(int(i), 0);
    SCOPED_TRACE(int(cases[i].attribute));
    EXPECT_EQ(cell.glyph, cases[i].blank ? " " : "M");
    EXPECT_EQ(cell.bold, cases[i].bold);
    EXPECT_EQ(cell.underline, cases[i].underline);
    EXPECT_EQ(cell.reverse, cases[i].reverse);
    EXPECT_EQ(cell.fg, -1); // the terminal's own two colours
    EXPECT_EQ(cell.bg, -1);
  }
}

TEST(TerminalPicture, NoColourKeepsTheGlyphsOnly) {
  uint8_t cells[screen_bytes];
  fill(cells, 7);
  std::string picture = ansi_picture(cells, TerminalLook::no_colour);
  TerminalGrid grid;
  grid.feed(picture);
  for (int i = 0; i < 2000; ++i) {
    const GridCell &cell = grid.at(i % 80, i / 80);
    ASSERT_EQ(cell.glyph, glyph_of(cells[i * 2]));
    ASSERT_EQ(cell.fg, -1);
    ASSERT_EQ(cell.bg, -1);
  }
  // The grid shows only the final state of each cell, so the bytes themselves are searched for the
  // opening of a colour change.
  EXPECT_EQ(picture.find("\x1b[0;"), std::string::npos); // no colour set
}

TEST(TerminalPicture, LiveScreenFallsBackWhereTheTerminalCannotShowIt) {
  struct Case {
    bool dumb, size_known;
    int columns, rows;
    bool refused;
  };
  // An unknown size is accepted, even with 0 x 0 in the fields; a known one is refused when either
  // side is a single cell short.
  const Case cases[] = {
      {false, true, 80, 25, false}, {false, true, 132, 50, false},
      {false, false, 0, 0, false},  {true, true, 80, 25, true},
      {false, true, 79, 25, true},  {false, true, 80, 24, true},
  };
  for (const Case &c : cases) {
    TerminalFacts facts;
    facts.dumb = c.dumb;
    facts.size_known = c.size_known;
    facts.columns = c.columns;
    facts.rows = c.rows;
    EXPECT_EQ(live_screen_refusal(facts).empty(), !c.refused)
        << c.columns << "x" << c.rows;
  }
  TerminalFacts small;
  small.size_known = true, small.columns = 60, small.rows = 20;
  EXPECT_EQ(live_screen_refusal(small),
            "kvnx: the terminal is 60 x 20, smaller than 80 x 25: the final "
            "screen follows as text");
  TerminalFacts old_console; // a Windows console without escape sequences
  old_console.no_escapes = true;
  EXPECT_EQ(live_screen_refusal(old_console),
            "kvnx: this console shows no escape sequences: the final screen "
            "follows as text");
}

TEST(TerminalPicture, NoColorAndTermDumbAreReadFromTheEnvironment) {
  // The returned function holds its own copy of the map, since it outlives this call. A missing
  // variable gives nullopt, which keeps it apart from one set to an empty text.
  auto env_of = [](std::map<std::string, std::string> vars) {
    return [vars](const char *name) -> std::optional<std::string> {
      auto found = vars.find(name);
      return found == vars.end() ? std::nullopt
                                 : std::optional<std::string>(found->second);
    };
  };
  EXPECT_TRUE(probe_terminal(env_of({{"NO_COLOR", "1"}}), -1).no_colour);
  // An empty NO_COLOR counts as not set.
  EXPECT_FALSE(probe_terminal(env_of({{"NO_COLOR", ""}}), -1).no_colour);
  EXPECT_TRUE(probe_terminal(env_of({{"TERM", "dumb"}}), -1).dumb);
  EXPECT_FALSE(probe_terminal(env_of({{"TERM", "xterm"}}), -1).dumb);
}

} // namespace
