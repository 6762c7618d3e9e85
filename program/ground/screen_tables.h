// Screen records as they are stored, and the tables that hold them.
//
// A ScreenRecord is stored as bytes, end to end with the next record of its
// table: column, row, foreground, background, the text (code page 437, no
// NUL inside), and a terminating 00h. Its size is its text length plus 5.
#pragma once

#include <stdint.h>

using ScreenRecord = uint8_t;

constexpr uint8_t record_column = 0;
constexpr uint8_t record_row = 1;
constexpr uint8_t record_foreground = 2;
constexpr uint8_t record_background = 3;
constexpr uint8_t record_text = 4;

inline char *text_of(ScreenRecord *record) {
  return reinterpret_cast<char *>(record + record_text);
}

// Segments of text video memory: colour adapters, and the monochrome one
// that text mode 7 uses.
constexpr uint16_t colour_text_memory = 0xB800;
constexpr uint16_t monochrome_text_memory = 0xB000;

// A table of records, end to end, exactly as many bytes as they take. The
// program shows and rewrites the run's copy of each table (RunState); a
// table converts to its first record.
template <uint16_t Size> struct ScreenTable {
  ScreenRecord bytes[Size];
  operator ScreenRecord *() { return bytes; }
};

// A window of the main panel that scrolls up one line to show a 10-byte
// name on its bottom row.
struct NameWindow {
  uint8_t left;
  uint8_t top;
  uint8_t right;
  uint8_t bottom;
  // On the bottom row: 4 header bytes, exactly 10 name bytes, and a NUL
  // that is never overwritten.
  ScreenRecord name_record[15];
};
