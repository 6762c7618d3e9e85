/*
 * Turns a stream of terminal output into a grid of cells that a test can read back. The feed
 * splits the bytes into escape sequences, line controls and glyphs; sequences and glyphs work on
 * one shared cursor and one pen, which both carry over to the next feed. A sequence must arrive
 * whole within one feed, and a control byte that is not handled throws instead of being skipped.
 */
#include "tests/support/terminal_grid.h"

#include <stdexcept>

TerminalGrid::TerminalGrid(int columns, int rows)
    : columns_(columns), rows_(rows), cells_(size_t(columns * rows)) {}

const GridCell &TerminalGrid::at(int column, int row) const {
  return cells_.at(size_t(row * columns_ + column));
}

std::string TerminalGrid::row_text(int row) const {
  std::string text;
  for (int c = 0; c < columns_; ++c)
    text += at(c, row).glyph;
  size_t end = text.find_last_not_of(' ');
  return text.substr(0, end == std::string::npos ? 0 : end + 1);
}

void TerminalGrid::feed(const std::string &bytes) {
  for (size_t i = 0; i < bytes.size();) {
    unsigned char byte = (unsigned char)bytes[i];
    if (byte == 0x1B) {
      if (i + 1 >= bytes.size() || bytes[i + 1] != '[')
        throw std::runtime_error("escape without [ at " + std::to_string(i));
      size_t end = i + 2;
      while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E))
        ++end;
      if (end >= bytes.size())
        throw std::runtime_error("unfinished sequence");
      sequence(bytes.substr(i + 2, end - i - 2), bytes[end]);
      i = end + 1;
    } else if (byte == '\n') {
      ++row_, column_ = 0; // capture-pane's rows
      ++i;
    } else if (byte == '\r') {
      column_ = 0;
      ++i;
    } else if (byte < 0x20 || byte == 0x7F) {
      throw std::runtime_error("control byte " + std::to_string(byte));
    } else {
      // The lead byte gives the glyph's length: E2h lies below F0h, so three bytes go into one
      // cell.
      size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
      put(bytes.substr(i, length));
      i += length;
    }
  }
}

void TerminalGrid::put(const std::string &glyph) {
  // A glyph below the last row is dropped, while in the last column each new glyph replaces the
  // one before.
  if (row_ < rows_ && column_ < columns_) {
    GridCell cell = pen_;
    cell.glyph = glyph;
    cells_[size_t(row_ * columns_ + column_)] = cell;
  }
  if (column_ < columns_ - 1)
    ++column_; // no wrap: the screen turns it off
}

void TerminalGrid::sequence(const std::string &parameters, char final) {
  bool is_private = !parameters.empty() && parameters[0] == '?';
  std::vector<int> numbers;
  std::string number;
  // The added semicolon closes the last number: "1;31" gives 1 and 31, and no parameters give a
  // single 0, so a bare m resets the pen.
  for (char c : (is_private ? parameters.substr(1) : parameters) + ";") {
    if (c == ';') {
      numbers.push_back(number.empty() ? 0 : std::stoi(number));
      number.clear();
    } else {
      number += c;
    }
  }
  if (is_private)
    return; // cursor shown or hidden, wrap on or off
  if (final == 'H') {
    // Positions count from 1 and the grid from 0; a missing or zero number means the first.
    row_ = numbers.size() > 0 && numbers[0] ? numbers[0] - 1 : 0;
    column_ = numbers.size() > 1 && numbers[1] ? numbers[1] - 1 : 0;
  } else if (final == 'J') {
    // Clears the whole grid whatever the parameter, in the pen's colours but without its bold,
    // underline or reverse; the cursor stays.
    for (GridCell &cell : cells_)
      cell = GridCell{" ", pen_.fg, pen_.bg};
  } else if (final == 'm') {
    rendition(numbers);
  } else {
    throw std::runtime_error(std::string("unknown sequence ") + final);
  }
}

void TerminalGrid::rendition(const std::vector<int> &codes) {
  for (size_t i = 0; i < codes.size(); ++i) {
    int code = codes[i];
    if (code == 0)
      pen_ = GridCell{};
    else if (code == 1)
      pen_.bold = true;
    else if (code == 4)
      pen_.underline = true;
    else if (code == 7)
      pen_.reverse = true;
    else if (code >= 30 && code <= 37)
      pen_.fg = code - 30;
    else if (code >= 90 && code <= 97)
      pen_.fg = code - 90 + 8;
    else if (code == 39)
      pen_.fg = -1;
    else if (code >= 40 && code <= 47)
      pen_.bg = code - 40;
    else if (code >= 100 && code <= 107)
      pen_.bg = code - 100 + 8;
    else if (code == 49)
      pen_.bg = -1;
    else if ((code == 38 || code == 48) && i + 2 < codes.size() &&
             codes[i + 1] == 5) {
      (code == 38 ? pen_.fg : pen_.bg) = codes[i + 2];
      // Passes over the 5 and the colour number; in 38;5;1 the 1 would otherwise set bold.
      i += 2;
    }
  }
}
