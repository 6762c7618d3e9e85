#include "platform/host/terminal_picture.h"

#include "platform/emulated_pc/cp437.h"

namespace {

constexpr int columns = 80;
constexpr int rows = 25;
// Unchanged cells shorter than this inside a run are sent again: cheaper
// than a cursor move.
constexpr int gap_worth_a_move = 6;

// The adapter's colour numbers (blue is 1, red 4) against the terminal's
// (red is 1, blue 4).
int ansi_colour(int pc_colour) {
  static const int order[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return order[pc_colour & 7];
}

std::string colour_rendition(uint8_t attribute) {
  int fg = attribute & 0x0F;
  int bg = attribute >> 4; // bit 7 as intensity, not blink
  int fg_code = (fg >= 8 ? 90 : 30) + ansi_colour(fg);
  int bg_code = (bg >= 8 ? 100 : 40) + ansi_colour(bg);
  return "\x1b[0;" + std::to_string(fg_code) + ";" + std::to_string(bg_code) +
         "m";
}

// The monochrome adapter decodes the attribute thus: foreground and
// background both black is nothing; black on light grey is reverse video;
// otherwise light on dark, underlined for foreground 1, intense with bit 3.
std::string mono_rendition(uint8_t attribute) {
  if ((attribute & 0x77) == 0x70)
    return "\x1b[0;7m";
  if (mono_invisible(attribute))
    return "\x1b[0m";
  std::string r = "\x1b[0";
  if (attribute & 0x08)
    r += ";1";
  if ((attribute & 0x07) == 1)
    r += ";4";
  return r + "m";
}

void move_to(std::string &out, int row, int column) {
  out += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) +
         "H";
}

} // namespace

bool mono_invisible(uint8_t attribute) { return (attribute & 0x77) == 0; }

std::string rendition(TerminalLook look, uint8_t attribute) {
  switch (look) {
  case TerminalLook::colour:
    return colour_rendition(attribute);
  case TerminalLook::mono:
    return mono_rendition(attribute);
  default:
    return "";
  }
}

TerminalPicture::TerminalPicture(TerminalLook look) : look_(look) {
  for (int a = 0; a < 256; ++a) {
    renditions_[a] = rendition(look, uint8_t(a));
    rendition_of_[a] = a;
    for (int b = 0; b < a; ++b)
      if (renditions_[b] == renditions_[a]) {
        rendition_of_[a] = b;
        break;
      }
  }
}

const char *TerminalPicture::leave_sequence() {
  return "\x1b[0m\x1b[?7h\x1b[24;1H\x1b[?25h";
}

bool TerminalPicture::changed(const uint8_t *cells, int index) const {
  return !drawn_ || cells[index * 2] != shown_[index * 2] ||
         cells[index * 2 + 1] != shown_[index * 2 + 1];
}

std::string TerminalPicture::changes(const uint8_t *cells) {
  std::string out;
  if (!drawn_) // cursor hidden, no wrap at column 80, a clean start
    out = "\x1b[?25l\x1b[?7l\x1b[0m\x1b[H\x1b[2J";
  for (int row = 0; row < rows; ++row)
    draw_row(out, cells, row);
  for (size_t i = 0; i < screen_bytes; ++i)
    shown_[i] = cells[i];
  drawn_ = true;
  return out;
}

void TerminalPicture::draw_row(std::string &out, const uint8_t *cells,
                               int row) {
  int column = 0;
  while (column < columns) {
    if (!changed(cells, row * columns + column)) {
      ++column;
      continue;
    }
    int first = column, last = column;
    for (int next = column + 1;
         next < columns && next - last <= gap_worth_a_move; ++next)
      if (changed(cells, row * columns + next))
        last = next;
    draw_run(out, cells, row, first, last);
    column = last + 1;
  }
}

void TerminalPicture::draw_run(std::string &out, const uint8_t *cells, int row,
                               int first, int last) {
  move_to(out, row, first);
  for (int column = first; column <= last; ++column) {
    const uint8_t *cell = cells + (row * columns + column) * 2;
    // Attributes that look alike share one rendition: no sequence between.
    int wanted = rendition_of_[cell[1]];
    if (wanted != current_rendition_)
      out += renditions_[wanted];
    current_rendition_ = wanted;
    bool hidden = look_ == TerminalLook::mono && mono_invisible(cell[1]);
    append_cp437(out, hidden ? 0x20 : cell[0]);
  }
}
