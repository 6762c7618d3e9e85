// The text screen as a terminal draws it: each attribute turned into the
// terminal's own rendition (the 16 text colours, the monochrome adapter's
// underline, intense, reverse and invisible, or nothing at all), and the
// cells that changed since the last picture turned into escape sequences.
#pragma once

#include <stdint.h>

#include <string>

#include "platform/emulated_pc/host_io.h"

enum class TerminalLook {
  colour,    // the 16 text colours, bit 7 as a bright background
  no_colour, // glyphs only (NO_COLOR)
  mono,      // mode 7: the monochrome adapter's attributes
};

// The select-graphic-rendition sequence for an attribute, from a reset.
std::string rendition(TerminalLook look, uint8_t attribute);
// True where the monochrome adapter shows no character at all.
bool mono_invisible(uint8_t attribute);

class TerminalPicture {
public:
  explicit TerminalPicture(TerminalLook look);
  // The bytes that bring the terminal from the last picture to `cells`:
  // the first picture clears the terminal and draws every cell, later ones
  // only the runs of cells that changed. Empty when nothing changed.
  std::string changes(const uint8_t *cells);
  // Plain rendition, cursor on row 23 column 0, wrap and cursor back on.
  static const char *leave_sequence();

private:
  void draw_row(std::string &out, const uint8_t *cells, int row);
  void draw_run(std::string &out, const uint8_t *cells, int row, int first,
                int last);
  bool changed(const uint8_t *cells, int index) const;

  TerminalLook look_;
  std::string renditions_[256];
  int rendition_of_[256]; // the first attribute with the same rendition
  uint8_t shown_[screen_bytes];
  bool drawn_ = false;
  int current_rendition_ = -1; // in the terminal; -1 not known
};
