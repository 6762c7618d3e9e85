#include "platform/web/screen_summary.h"

#include <string.h>

#include "platform/emulated_pc/cp437.h"
#include "program/ground/run_state.h"
#include "program/screen/exits.h"

namespace {

constexpr int columns = 80;
constexpr int rows = 25;

// Code page 437's shades, blocks and box-drawing characters.
bool frame_character(uint8_t c) { return c >= 0xB0 && c <= 0xDF; }

// `count` cells from `first` as text: frame characters as blanks, each run
// of blanks as one, none at either end.
std::string cells_text(const uint8_t *cells, int first, int count) {
  std::string text;
  bool blank = false;
  for (int i = first; i < first + count && i < columns * rows; ++i) {
    const uint8_t c = cells[i * 2];
    if (c == ' ' || c == 0 || frame_character(c)) {
      blank = !text.empty();
      continue;
    }
    if (blank)
      text += ' ';
    blank = false;
    append_cp437(text, c);
  }
  return text;
}

// The cells that a record of the panel covers.
std::string covered_text(const uint8_t *cells, const ScreenRecord *record,
                         size_t cells_wide) {
  return cells_text(cells, record[record_row] * columns + record[record_column],
                    int(cells_wide));
}

void add(std::string &summary, const std::string &line, const char *between) {
  if (line.empty())
    return;
  summary += (summary.empty() ? "" : between) + line;
}

} // namespace

std::string screen_summary(const uint8_t *cells) {
  std::string summary;
  if (state.arg_count <= 1) {
    for (int row = 0; row < rows; ++row)
      add(summary, cells_text(cells, row * columns, columns), " ");
    return summary;
  }
  // The upper line holds the statistics or an error, over the error's
  // width, which is the wider of the two.
  ScreenRecord *error_line = error_record(msg_read_target);
  add(summary, covered_text(cells, error_line, strlen(text_of(error_line))),
      ". ");
  ScreenRecord *lower_line = state.blank_lower_line;
  add(summary, covered_text(cells, lower_line, strlen(text_of(lower_line))),
      ". ");
  return summary;
}
