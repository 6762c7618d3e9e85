// The template records of the panel's fields and message lines, and the two
// name windows. Each is shown by itself, after its value has been written
// into its text.
#pragma once

#include "program/ground/table_builder.h"

namespace field_rows {

constexpr uint16_t lower_line_cells = 46; // row 18, columns 16 to 61

using FieldBuilder = TableBuilder<64>;

constexpr FieldBuilder blank_field(uint8_t column, uint8_t row,
                                   uint16_t cells) {
  FieldBuilder t;
  t.record(column, row, white, blue).blanks(cells).end(cells);
  return t;
}

constexpr FieldBuilder build_statistics_line() {
  FieldBuilder t;
  t.record(16, 17, white, blue).text("InFile Symbol Count:").blanks(8);
  t.text("Duplicates:").blanks(7).end(46);
  return t;
}

constexpr FieldBuilder build_date_preserved_line() {
  FieldBuilder t;
  t.record(16, 18, white, blue).blanks(30).text("(Date Preserved)");
  t.end(lower_line_cells);
  return t;
}

constexpr FieldBuilder build_thanks_line() {
  FieldBuilder t;
  t.record(16, 18, white, blue).text("Thanks for trying the Korvanex demo!");
  t.pad_to(lower_line_cells).end(lower_line_cells);
  return t;
}

// A name window's bottom-row record: 10 name bytes and a NUL.
constexpr NameWindow name_window(uint8_t top, uint8_t bottom) {
  return NameWindow{16,
                    top,
                    29,
                    bottom,
                    {18, bottom, white, blue, ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                     ' ', ' ', ' ', 0}};
}

} // namespace field_rows

inline constexpr NameWindow symbols_window_template =
    field_rows::name_window(7, 12);
inline constexpr NameWindow modules_window_template =
    field_rows::name_window(14, 15);

KVNX_TABLE_TEMPLATE(infile_load_size_field, field_rows::blank_field(44, 8, 19));
KVNX_TABLE_TEMPLATE(infile_table_size_field,
                    field_rows::blank_field(52, 9, 15));
KVNX_TABLE_TEMPLATE(outfile_table_size_field,
                    field_rows::blank_field(52, 13, 15));
KVNX_TABLE_TEMPLATE(time_date_field, field_rows::blank_field(44, 15, 17));
KVNX_TABLE_TEMPLATE(statistics_line, field_rows::build_statistics_line());
KVNX_TABLE_TEMPLATE(blank_lower_line,
                    field_rows::blank_field(16, 18,
                                            field_rows::lower_line_cells));
KVNX_TABLE_TEMPLATE(date_preserved_line,
                    field_rows::build_date_preserved_line());
KVNX_TABLE_TEMPLATE(thanks_line, field_rows::build_thanks_line());
