// The host's view of the emulated screen: none, the final screen as plain
// text, or the screen drawn live in an ANSI terminal.
#pragma once

#include <chrono>
#include <string>

#include "platform/emulated_pc/host_io.h"
#include "platform/host/terminal_picture.h"

// A screen of the host: besides the cells, it says whether it draws on the
// terminal, whose state must then be given back if the run is interrupted.
class HostScreen : public ScreenOutput {
public:
  virtual bool draws_on_terminal() const { return false; }
};

class NullScreen final : public HostScreen {
public:
  bool blind() const override { return true; }
  void update(const uint8_t *) override {}
  void at_exit(const uint8_t *) override {}
};

// At exit, the 25 rows as UTF-8 lines, trailing blanks trimmed; after
// `notice` as a line of its own when there is one (why a live screen was
// not drawn).
class TextScreen final : public HostScreen {
public:
  explicit TextScreen(ByteSink &out, std::string notice = "")
      : out_(out), notice_(std::move(notice)) {}
  void update(const uint8_t *) override {}
  void at_exit(const uint8_t *cells) override;

private:
  ByteSink &out_;
  std::string notice_;
};

// Draws the cells from the terminal's top left corner: at every wait, at
// exit, and between services at a steady frame rate, each time only the
// cells that changed.
class AnsiScreen final : public HostScreen {
public:
  explicit AnsiScreen(ByteSink &out, TerminalLook look = TerminalLook::colour)
      : out_(out), picture_(look) {}
  bool due() override;
  bool draws_on_terminal() const override { return true; }
  void update(const uint8_t *cells) override;
  void at_exit(const uint8_t *cells) override;

  static constexpr std::chrono::milliseconds frame_interval{25}; // 40 a second

private:
  void draw(const uint8_t *cells);

  ByteSink &out_;
  TerminalPicture picture_;
  std::chrono::steady_clock::time_point last_draw_{};
};

// The whole screen as escape sequences and glyphs, from a clear terminal.
std::string ansi_picture(const uint8_t *cells,
                         TerminalLook look = TerminalLook::colour);
