// The screen tables are built while compiling: a TableBuilder appends
// records byte by byte, the way the table descriptions read (a corner, a
// run of 49 horizontal lines, a corner), and `exact` cuts the result to the
// bytes it uses. The tables thus need no code at start-up: they are plain
// constant data, the first values of the run's own tables in RunState.
#pragma once

#include "program/ground/screen_tables.h"

// Colours of the text palette that the tables use.
constexpr uint8_t black = 0;
constexpr uint8_t blue = 1;
constexpr uint8_t red = 4;
constexpr uint8_t light_grey = 7;
constexpr uint8_t light_cyan = 11;
constexpr uint8_t light_magenta = 13;
constexpr uint8_t yellow = 14;
constexpr uint8_t white = 15;

// Code page 437 box-drawing characters.
constexpr uint8_t box_vertical = 0xB3;
constexpr uint8_t box_horizontal = 0xC4;
constexpr uint8_t box_top_left = 0xDA;
constexpr uint8_t box_top_right = 0xBF;
constexpr uint8_t box_bottom_left = 0xC0;
constexpr uint8_t box_bottom_right = 0xD9;
constexpr uint8_t box_tee_down = 0xC2;
constexpr uint8_t box_tee_up = 0xC1;
constexpr uint8_t box_tee_left = 0xB4;
constexpr uint8_t double_vertical = 0xBA;
constexpr uint8_t double_horizontal = 0xCD;
constexpr uint8_t double_top_left = 0xC9;
constexpr uint8_t double_top_right = 0xBB;
constexpr uint8_t double_bottom_left = 0xC8;
constexpr uint8_t double_bottom_right = 0xBC;

// Not constexpr and never defined: a table row whose width is not the one
// its frame needs calls it, which stops the compilation at that row.
void table_row_has_wrong_width();

template <uint16_t Capacity> struct TableBuilder {
  uint8_t bytes[Capacity]{};
  uint16_t size = 0;
  uint16_t text_start = 0;

  constexpr TableBuilder &record(uint8_t column, uint8_t row,
                                 uint8_t foreground, uint8_t background) {
    put(column);
    put(row);
    put(foreground);
    put(background);
    text_start = size;
    return *this;
  }
  constexpr TableBuilder &ch(uint8_t character) {
    put(character);
    return *this;
  }
  constexpr TableBuilder &run(uint8_t character, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i)
      put(character);
    return *this;
  }
  constexpr TableBuilder &blanks(uint16_t count) { return run(' ', count); }
  constexpr TableBuilder &text(const char *characters) {
    while (*characters != 0)
      put(static_cast<uint8_t>(*characters++));
    return *this;
  }
  // Blanks up to `cells` characters of the current record's text.
  constexpr TableBuilder &pad_to(uint16_t cells) {
    while (text_cells() < cells)
      put(' ');
    return *this;
  }
  // Ends the record; its text must be exactly `cells` characters.
  constexpr TableBuilder &end(uint16_t cells) {
    if (text_cells() != cells)
      table_row_has_wrong_width();
    put(0);
    return *this;
  }
  constexpr uint16_t text_cells() const { return size - text_start; }
  // A write past the capacity is caught by the compiler as an access out of
  // bounds during constant evaluation.
  constexpr void put(uint8_t value) { bytes[size++] = value; }
};

template <uint16_t Size, uint16_t Capacity>
constexpr ScreenTable<Size> exact(const TableBuilder<Capacity> &built) {
  ScreenTable<Size> table{};
  for (uint16_t i = 0; i < Size; ++i)
    table.bytes[i] = built.bytes[i];
  return table;
}

// Defines the constant table `name_template` from a builder expression: the
// bytes that the run's table `name` starts from.
#define KVNX_TABLE_TEMPLATE(name, built)                                       \
  inline constexpr auto name##_template = exact<(built).size>(built)
