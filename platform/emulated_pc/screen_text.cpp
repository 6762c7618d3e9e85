/*
 * Turns text-mode cells into UTF-8 lines, taking the first byte of each two-byte cell as its
 * character.
 */
#include "platform/emulated_pc/screen_text.h"

#include "platform/emulated_pc/cp437.h"

namespace {

constexpr int columns = 80;
constexpr int rows = 25;

} // namespace

std::string screen_as_text(const uint8_t *cells) {
  std::string text;
  for (int row = 0; row < rows; ++row) {
    std::string line;
    for (int column = 0; column < columns; ++column)
      append_cp437(line, cells[(row * columns + column) * 2]);
    size_t end = line.find_last_not_of(' ');
    // A row of blanks finds npos and becomes an empty line.
    line.resize(end == std::string::npos ? 0 : end + 1);
    text += line + "\n";
  }
  return text;
}
