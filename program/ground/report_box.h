// The savings report: a box in black on light grey over rows 9 to 15, from
// column 5 to 73, with five red slots for its numbers, and the five number
// fields that are filled and shown over the slots.
#pragma once

#include "program/ground/table_builder.h"

namespace report_box_rows {

constexpr uint8_t box_column = 5;
constexpr uint16_t box_cells = 69; // columns 5 to 73

using ReportBuilder = TableBuilder<600>;

constexpr void box_line(ReportBuilder &t, uint8_t row, uint8_t left,
                        uint8_t right) {
  t.record(box_column, row, black, light_grey).ch(left);
  t.run(box_horizontal, box_cells - 2).ch(right).end(box_cells);
}

// The five red slots: duplicates, table bytes, packed table bytes,
// executable bytes saved, memory bytes saved.
constexpr void number_slots(ReportBuilder &t) {
  t.record(28, 10, yellow, red).blanks(5).end(5);
  t.record(24, 11, yellow, red).blanks(6).end(6);
  t.record(51, 11, yellow, red).blanks(6).end(6);
  t.record(63, 12, yellow, red).blanks(6).end(6);
  t.record(41, 13, yellow, red).blanks(6).end(6);
}

constexpr ReportBuilder build_report_box() {
  ReportBuilder t;
  box_line(t, 9, box_top_left, box_top_right);
  t.record(box_column, 10, black, light_grey).ch(box_vertical).ch(' ');
  t.text("Korvanex has located").blanks(7);
  t.text("duplicate symbols in your program. The").ch(' ');
  t.ch(box_vertical).end(box_cells);
  t.record(box_column, 11, black, light_grey).ch(box_vertical).ch(' ');
  t.text("symbol table was").blanks(8).text("bytes, but would be").blanks(8);
  t.text("bytes if you").blanks(3).ch(box_vertical).end(box_cells);
  t.record(box_column, 12, black, light_grey).ch(box_vertical).ch(' ');
  t.text("owned a copy of Korvanex. That means your .EXE would be");
  t.blanks(11).ch(box_vertical).end(box_cells);
  t.record(box_column, 13, black, light_grey).ch(box_vertical).ch(' ');
  t.text("bytes smaller, and you would have").blanks(8);
  t.text("bytes more free RAM for").blanks(2).ch(box_vertical);
  t.end(box_cells);
  // Row 14, the notice: this demo has left every file as it was.
  t.record(box_column, 14, black, light_grey).ch(box_vertical).ch(' ');
  t.text("your program. This demo has changed no file: it only reports.");
  t.pad_to(box_cells - 1).ch(box_vertical).end(box_cells);
  box_line(t, 15, box_bottom_left, box_bottom_right);
  number_slots(t);
  return t;
}

constexpr ReportBuilder build_report_fields() {
  ReportBuilder t;
  number_slots(t);
  return t;
}

} // namespace report_box_rows

KVNX_TABLE_TEMPLATE(report_box, report_box_rows::build_report_box());
KVNX_TABLE_TEMPLATE(report_fields, report_box_rows::build_report_fields());
