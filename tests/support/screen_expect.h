// An expected 80 x 25 text screen, painted cell by cell from the layout
// descriptions, and its comparison with a screen of the emulated PC.
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>

#include <string>
#include <vector>

// `count` copies of one code page 437 character.
inline std::string rep(uint8_t character, int count) {
  return std::string(size_t(count), char(character));
}
inline std::string ch(uint8_t character) { return rep(character, 1); }

struct ExpectedScreen {
  // A cleared screen: blanks in light grey on black.
  std::vector<uint8_t> cells = cleared();

  static std::vector<uint8_t> cleared() {
    std::vector<uint8_t> blank(4000);
    for (size_t i = 0; i < blank.size(); i += 2) {
      blank[i] = 0x20;
      blank[i + 1] = 0x07;
    }
    return blank;
  }
  void paint(int column, int row, uint8_t attribute, const std::string &text) {
    size_t at = size_t(row * 80 + column) * 2;
    for (char c : text) {
      cells.at(at) = uint8_t(c);
      cells.at(at + 1) = attribute;
      at += 2;
    }
  }
};

// Names the first cell that differs, with both its character and attribute.
inline ::testing::AssertionResult same_screen(const ExpectedScreen &expected,
                                              const std::vector<uint8_t> &got) {
  if (got.size() != expected.cells.size())
    return ::testing::AssertionFailure()
           << "screen of " << got.size() << " bytes";
  for (size_t i = 0; i < got.size(); i += 2) {
    if (got[i] != expected.cells[i] || got[i + 1] != expected.cells[i + 1]) {
      const size_t cell = i / 2;
      return ::testing::AssertionFailure()
             << "cell (column " << cell % 80 << ", row " << cell / 80
             << "): got " << std::hex << int(got[i]) << "/" << int(got[i + 1])
             << ", expected " << int(expected.cells[i]) << "/"
             << int(expected.cells[i + 1]);
    }
  }
  return ::testing::AssertionSuccess();
}

// The characters of `count` cells of a screen row from `column`.
inline std::string cells_text(const std::vector<uint8_t> &screen, int column,
                              int row, int count) {
  std::string text;
  for (int i = 0; i < count; ++i)
    text += char(screen.at(size_t((row * 80 + column + i) * 2)));
  return text;
}
