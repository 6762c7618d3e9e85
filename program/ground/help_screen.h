// The help screen: a double frame of 22 rows in black on light grey, from
// column 0 to 75, shown when the program is started without an argument.
#pragma once

#include "program/ground/table_builder.h"

namespace help_screen_rows {

constexpr uint16_t help_cells = 76;    // columns 0 to 75
constexpr uint16_t content_cells = 74; // inside the double lines
constexpr uint16_t text_indent = 5;

using HelpBuilder = TableBuilder<1900>;

// A row inside the frame; an empty text gives a blank row.
constexpr void help_row(HelpBuilder &t, uint8_t row, const char *line) {
  t.record(0, row, black, light_grey).ch(double_vertical);
  if (*line != 0)
    t.blanks(text_indent).text(line);
  t.pad_to(1 + content_cells).ch(double_vertical).end(help_cells);
}

constexpr HelpBuilder build_help_screen() {
  HelpBuilder t;
  t.record(0, 1, black, light_grey).ch(double_top_left);
  t.run(double_horizontal, content_cells).ch(double_top_right);
  t.end(help_cells);
  help_row(t, 2, "");
  help_row(t, 3,
           "Korvanex -  The ONLY Clipper (tm) S'87 Symbol Packing Utility.");
  help_row(t, 4, "");
  help_row(t, 5, "Syntax:   KVNX  <InFile>   [/d]");
  help_row(t, 6, "");
  help_row(t, 7,
           "Korvanex assumes a file extension of .EXE for the InFile unless");
  help_row(
      t, 8,
      "an alternative is specified. The OutFile will have that same name,");
  help_row(t, 9,
           "with the InFile renamed after processing, to an .EXK extension.");
  help_row(t, 10,
           "Similarly, the original (pre-compaction) overlay file(s) will");
  help_row(t, 11,
           "be renamed to an .OVK extension, to differentiate them from the");
  help_row(t, 12,
           "compacted overlay files, which will carry the .OVL extension.");
  help_row(t, 13, "");
  help_row(t, 14,
           "Korvanex may be used with all non-overlayed Clipper S'87 compiled");
  help_row(t, 15,
           "files, as well as those overlayed with Clipper's Plink86 linker.");
  help_row(t, 16, "");
  help_row(t, 17,
           "The /d (or /D) switch will cause KVNX to duplicate the original");
  help_row(t, 18,
           "DOS directory time/date stamp for the compacted file as well.");
  help_row(t, 19, "");
  // The notice: what this demo does and does not do.
  help_row(
      t, 20,
      "This demo only reports the savings; it writes and renames no file.");
  help_row(t, 21, "");
  t.record(0, 22, black, light_grey).ch(double_bottom_left);
  t.run(double_horizontal, content_cells).ch(double_bottom_right);
  t.end(help_cells);
  return t;
}

} // namespace help_screen_rows

KVNX_TABLE_TEMPLATE(help_screen, help_screen_rows::build_help_screen());
