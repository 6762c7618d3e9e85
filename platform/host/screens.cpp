#include "platform/host/screens.h"

#include "platform/emulated_pc/screen_text.h"

namespace {

void send(ByteSink &out, const std::string &text) {
  if (text.empty())
    return;
  out.write(text.data(), text.size());
  out.flush();
}

} // namespace

void TextScreen::at_exit(const uint8_t *cells) {
  send(out_, (notice_.empty() ? "" : notice_ + "\n") + screen_as_text(cells));
}

std::string ansi_picture(const uint8_t *cells, TerminalLook look) {
  TerminalPicture picture(look);
  return picture.changes(cells);
}

bool AnsiScreen::due() {
  return std::chrono::steady_clock::now() - last_draw_ >= frame_interval;
}

void AnsiScreen::draw(const uint8_t *cells) {
  last_draw_ = std::chrono::steady_clock::now();
  send(out_, picture_.changes(cells));
}

void AnsiScreen::update(const uint8_t *cells) { draw(cells); }

void AnsiScreen::at_exit(const uint8_t *cells) {
  draw(cells);
  // DOS goes on from row 23, column 0: leave the terminal's cursor there,
  // with the panel still drawn above it.
  send(out_, TerminalPicture::leave_sequence());
}
