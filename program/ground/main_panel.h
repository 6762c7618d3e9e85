// The main panel: a frame of 16 rows in white on blue from column 14 to 64,
// then six records drawn over it (the title, the notice in the bottom frame
// line and the four area titles in light magenta).
#pragma once

#include "program/ground/table_builder.h"

namespace main_panel_rows {

constexpr uint8_t frame_column = 14;
constexpr uint16_t frame_cells = 51; // columns 14 to 64

using PanelBuilder = TableBuilder<1400>;

// A frame row with the 16-cell left area and the 32-cell Statistics area.
constexpr void two_areas(PanelBuilder &t, uint8_t row, const char *label) {
  t.record(frame_column, row, white, blue).ch(box_vertical).blanks(16);
  t.ch(box_vertical);
  if (*label != 0)
    t.ch(' ').text(label);
  t.pad_to(frame_cells - 1).ch(box_vertical).end(frame_cells);
}

constexpr void plain_row(PanelBuilder &t, uint8_t row) {
  t.record(frame_column, row, white, blue).ch(box_vertical).blanks(49);
  t.ch(box_vertical).end(frame_cells);
}

// Each comment gives the record's place in the table, counting from 1, and
// the screen row it draws.
constexpr PanelBuilder build_main_panel() {
  PanelBuilder t;
  // 1, row 4: top border.
  t.record(frame_column, 4, white, blue).ch(box_top_left);
  t.run(box_horizontal, 49).ch(box_top_right).end(frame_cells);
  // 2, row 5: the title's row.
  plain_row(t, 5);
  // 3, row 6: the Symbols and Statistics titles in the line.
  t.record(frame_column, 6, white, blue).ch(box_vertical).ch(box_horizontal);
  t.text("Symbols").run(box_horizontal, 8).ch(box_tee_down);
  t.ch(box_horizontal).text("Statistics").run(box_horizontal, 16);
  t.text("Demo").ch(box_horizontal).ch(box_vertical).end(frame_cells);
  // 4 to 9, rows 7 to 12: the Symbols area and the Statistics labels.
  two_areas(t, 7, "InFile:");
  two_areas(t, 8, "Load Size:");
  two_areas(t, 9, "Symbol Table Size:");
  two_areas(t, 10, "");
  two_areas(t, 11, "OutFile:");
  two_areas(t, 12, "Load Size:");
  // 10, row 13: the Modules title joins the inner line.
  t.record(frame_column, 13, white, blue).ch(box_vertical).ch(box_horizontal);
  t.text("Modules").run(box_horizontal, 8).ch(box_tee_left);
  t.ch(' ').text("Symbol Table Size:").blanks(13).ch(box_vertical);
  t.end(frame_cells);
  // 11 and 12, rows 14 and 15: the Modules area and the Time/date label.
  two_areas(t, 14, "");
  two_areas(t, 15, "Time/date:");
  // 13, row 16: the Messages title; the inner line ends here.
  t.record(frame_column, 16, white, blue).ch(box_vertical).ch(box_horizontal);
  t.text("Messages").run(box_horizontal, 7).ch(box_tee_up);
  t.run(box_horizontal, 32).ch(box_vertical).end(frame_cells);
  // 14 and 15, rows 17 and 18: the two message lines.
  plain_row(t, 17);
  plain_row(t, 18);
  // 16, row 19: bottom border, open in the middle for the notice.
  t.record(frame_column, 19, white, blue).ch(box_bottom_left);
  t.run(box_horizontal, 3).blanks(43).run(box_horizontal, 3);
  t.ch(box_bottom_right).end(frame_cells);
  // 17: the title, centred in row 5.
  t.record(32, 5, yellow, blue).text("K o r v a n e x").end(15);
  // 18: the notice in the gap of the bottom border (columns 19 to 59).
  t.record(19, 19, light_cyan, blue);
  t.text(" This demo only reports: no file changes ").end(41);
  // 19 to 22: the area titles again, in light magenta.
  t.record(16, 6, light_magenta, blue).text("Symbols").end(7);
  t.record(33, 6, light_magenta, blue).text("Statistics").end(10);
  t.record(16, 13, light_magenta, blue).text("Modules").end(7);
  t.record(16, 16, light_magenta, blue).text("Messages").end(8);
  return t;
}

} // namespace main_panel_rows

KVNX_TABLE_TEMPLATE(main_panel, main_panel_rows::build_main_panel());
