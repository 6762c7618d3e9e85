// A small terminal for the tests: it takes what a program or tmux writes
// (cursor moves, clears, select graphic rendition, UTF-8 glyphs, new
// lines) and keeps the cells it would show, with their colours.
#pragma once

#include <string>
#include <vector>

struct GridCell {
  std::string glyph = " "; // UTF-8
  int fg = -1, bg = -1;    // -1 the default, 0 to 15 the text colours
  bool bold = false, underline = false, reverse = false;
};

class TerminalGrid {
public:
  TerminalGrid(int columns = 80, int rows = 25);
  void feed(const std::string &bytes);
  const GridCell &at(int column, int row) const;
  std::string row_text(int row) const; // glyphs, trailing blanks trimmed
  int cursor_row() const { return row_; }
  int cursor_column() const { return column_; }

private:
  void sequence(const std::string &parameters, char final);
  void rendition(const std::vector<int> &codes);
  void put(const std::string &glyph);

  int columns_, rows_;
  std::vector<GridCell> cells_;
  GridCell pen_;
  int row_ = 0, column_ = 0;
};
