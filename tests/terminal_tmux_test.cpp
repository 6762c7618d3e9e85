// The kvnx binary in a real terminal: an 80 x 25 tmux pane on a private
// server, read back with capture-pane -e. The panel must stand there as a
// colour PC shows it (or without colours, or as a monochrome adapter shows
// it), with the cursor on row 23 when the run is over.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/host/audio/live_sound.h"
#include "tests/fixtures/clipper_fixture.h"
#include "tests/support/file_contents.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/shell_run.h"
#include "tests/support/terminal_grid.h"

namespace {

namespace fs = std::filesystem;

std::string output_of(const std::string &command) {
  std::string out;
  if (FILE *pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
      out.append(buffer, got);
    pclose(pipe);
  }
  return out;
}

// A small program whose table repeats itself, as real ones do.
std::vector<uint8_t> demo_program() {
  std::vector<std::vector<SymbolEntry>> modules;
  for (const char *module : {"MAIN", "MENU", "CLIENTES", "VENDAS"})
    modules.push_back({fixture::named(module, 0x0210), fixture::named("INKEY"),
                       fixture::named("SETCOLOR"), fixture::named("TRIM")});
  fixture::Options options;
  options.table = fixture::modules_table(modules);
  return fixture::build(options).bytes;
}

class TmuxPane : public ::testing::Test {
protected:
  void SetUp() override {
    if (!have_tool("tmux"))
      GTEST_SKIP() << "tmux is not installed: the live terminal is not tried";
    write_file(dir_ / "KVNXDEMO.EXE", demo_program());
    write_file(dir_ / "tmux.conf", std::string("set -g status off\n"));
    socket_ = "kvnx_test_" + std::to_string(getpid());
  }
  void TearDown() override {
    if (!socket_.empty())
      output_of(tmux() + " kill-server 2>/dev/null");
  }

  std::string tmux() const {
    return "tmux -u -L " + socket_ + " -f '" + (dir_ / "tmux.conf").string() +
           "'";
  }

  // Runs kvnx in the pane and waits (10 s at most) for it to end; the
  // pane lives on in a sleep so that it can be read.
  int run_kvnx(const std::string &settings, bool wait = true) {
    std::string rc = (dir_ / "rc").string();
    // The shell ignores Ctrl-C, so that the pane outlives an interrupt.
    std::string inner =
        "trap '' INT; cd '" + dir_.string() + "' && env -u NO_COLOR " + sound_ +
        " TERM=screen KVNX_PASS_NS=1000 " + settings + " '" + KVNX_BINARY +
        "' KVNXDEMO /d; echo $? > '" + rc + "'; sleep 60";
    std::string command = tmux() +
                          " new-session -d -x 80 -y 25 -s kvnx \"sh -c \\\"" +
                          inner + "\\\"\"";
    EXPECT_EQ(system(command.c_str()), 0) << command;
    if (!wait)
      return 0;
    for (int i = 0; i < 200 && !fs::exists(rc); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::ifstream in(rc);
    int code = -1;
    in >> code;
    return code;
  }

  TerminalGrid pane() {
    TerminalGrid grid;
    grid.feed(output_of(tmux() + " capture-pane -p -e -t kvnx"));
    return grid;
  }
  std::pair<int, int> cursor() {
    std::string at =
        output_of(tmux() + " display -p -t kvnx '#{cursor_x} #{cursor_y}'");
    int x = -1, y = -1;
    sscanf(at.c_str(), "%d %d", &x, &y);
    return {x, y};
  }

  void expect_panel_text(const TerminalGrid &grid) {
    EXPECT_NE(grid.row_text(5).find("K o r v a n e x"), std::string::npos);
    EXPECT_NE(grid.row_text(10).find("Korvanex has located"),
              std::string::npos);
    EXPECT_NE(
        grid.row_text(17).find("InFile Symbol Count: 20     Duplicates: 12"),
        std::string::npos)
        << grid.row_text(17);
    EXPECT_NE(grid.row_text(18).find("Thanks for trying the Korvanex demo!"),
              std::string::npos);
    EXPECT_EQ(grid.at(5, 9).glyph, "┌");
    EXPECT_EQ(grid.row_text(23), "");
    EXPECT_EQ(cursor(), std::make_pair(0, 23));
  }

  ScratchDir scratch_{"tmux"};
  fs::path dir_ = scratch_.path();
  std::string socket_;
  std::string sound_ = "KVNX_SOUND=off"; // or "-u KVNX_SOUND": the default
};

// The terminal's colour numbers: blue 4, red 1, light grey 7, yellow 11.
constexpr int black = 0, red = 1, blue = 4, light_grey = 7, yellow = 11;

TEST_F(TmuxPane, ShowsThePanelInItsColoursAndLeavesTheCursorOnRow23) {
  ASSERT_EQ(run_kvnx(""), 0);
  TerminalGrid grid = pane();
  expect_panel_text(grid);
  const GridCell &title = grid.at(32, 5);
  EXPECT_EQ(title.glyph, "K");
  EXPECT_EQ(title.fg, yellow);
  EXPECT_EQ(title.bg, blue);
  const GridCell &box = grid.at(5, 9);
  EXPECT_EQ(box.fg, black);
  EXPECT_EQ(box.bg, light_grey);
  const GridCell &slot = grid.at(28, 10); // the duplicates' red slot
  EXPECT_EQ(slot.fg, yellow);
  EXPECT_EQ(slot.bg, red);
  EXPECT_EQ(grid.at(14, 4).bg, blue); // the panel's frame
}

TEST_F(TmuxPane, NoColorShowsTheSameGlyphsWithoutColours) {
  ASSERT_EQ(run_kvnx("NO_COLOR=1"), 0);
  TerminalGrid grid = pane();
  expect_panel_text(grid);
  for (int row = 0; row < 25; ++row)
    for (int column = 0; column < 80; ++column) {
      ASSERT_EQ(grid.at(column, row).fg, -1) << column << "," << row;
      ASSERT_EQ(grid.at(column, row).bg, -1) << column << "," << row;
    }
}

TEST_F(TmuxPane, Mode7ShowsTheMonochromeAdaptersAttributes) {
  ASSERT_EQ(run_kvnx("KVNX_VIDEO_MODE=7"), 0);
  TerminalGrid grid = pane();
  expect_panel_text(grid);
  EXPECT_TRUE(grid.at(32, 5).bold);   // yellow on blue: intense
  EXPECT_TRUE(grid.at(5, 9).reverse); // black on light grey: reverse
  EXPECT_FALSE(grid.at(32, 5).reverse);
  EXPECT_EQ(grid.at(32, 5).fg, -1);
}

TEST_F(TmuxPane, DumbTerminalGetsTheFinalScreenAsTextWithTheReason) {
  ASSERT_EQ(run_kvnx("TERM=dumb"), 0);
  // The reason line and 25 rows of text: the reason has scrolled into
  // the pane's history.
  const std::string all = output_of(tmux() + " capture-pane -p -S -40 -t kvnx");
  EXPECT_NE(all.find("TERM=dumb"), std::string::npos) << all;
  TerminalGrid grid = pane();
  bool panel_shown = false;
  for (int row = 0; row < 25; ++row)
    panel_shown |= grid.row_text(row).find("Thanks for trying the Korvanex "
                                           "demo!") != std::string::npos;
  EXPECT_TRUE(panel_shown);
  for (int row = 0; row < 25; ++row)
    for (int column = 0; column < 80; ++column)
      ASSERT_EQ(grid.at(column, row).bg, -1) << column << "," << row;
}

// A terminal run with sound left to its default plays: SDL2 is loaded (the
// loader's report says so) and the dummy driver takes the samples.
TEST_F(TmuxPane, ATerminalRunLoadsSdl2AndPlays) {
  void *sdl2 = dlopen(sdl2_library, RTLD_LAZY | RTLD_LOCAL);
  if (!sdl2)
    GTEST_SKIP() << sdl2_library << " is not installed: nothing plays";
  dlclose(sdl2);
  sound_ = "-u KVNX_SOUND";
  const fs::path report = dir_ / "loader";
  ASSERT_EQ(run_kvnx("SDL_AUDIODRIVER=dummy LD_DEBUG=files LD_DEBUG_OUTPUT='" +
                     report.string() + "'"),
            0);
  expect_panel_text(pane());
  std::string loaded;
  for (const fs::directory_entry &file : fs::directory_iterator(dir_))
    if (file.path().filename().string().rfind("loader", 0) == 0)
      loaded += output_of("cat '" + file.path().string() + "'");
  EXPECT_NE(loaded.find("libSDL2"), std::string::npos);
}

TEST_F(TmuxPane, CtrlCLeavesTheTerminalInItsOrdinaryState) {
  run_kvnx("KVNX_PASS_NS=1000000", false); // tones of a minute
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  output_of(tmux() + " send-keys -t kvnx C-c");
  for (int i = 0; i < 100 && !fs::exists(dir_ / "rc"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(fs::exists(dir_ / "rc")); // ended long before its tones
  EXPECT_EQ(cursor(), std::make_pair(0, 23));
  std::string flags =
      output_of(tmux() + " display -p -t kvnx '#{cursor_flag} #{wrap_flag}'");
  EXPECT_EQ(flags, "1 1\n"); // the cursor shown, lines wrap again
  EXPECT_NE(pane().row_text(5).find("K o r v a n e x"), std::string::npos);
}

} // namespace
