// The run's start and endings: the DOS version test, the start-up, the
// argument block, the video start and the cursor of every ending.
#include <gtest/gtest.h>

#include "program/ground/run_state.h"
#include "program/run/arguments.h"
#include "program/run/main_sequence.h"
#include "program/screen/exits.h"
#include "program/screen/layouts.h"
#include "tests/fixtures/clipper_fixture.h"
#include "tests/support/pc_run.h"
#include "tests/support/screen_expect.h"

namespace {

// Four capital hex digits with leading zeros, as the trace writes them: 0x10 gives "0010". The
// buffer has room for no more than four and the closing zero.
std::string hex4(unsigned value) {
  char text[5];
  snprintf(text, sizeof text, "%04X", value);
  return text;
}

bool has_line_starting(const PcRun &run, const std::string &prefix) {
  // Searching backwards from position 0 can match only at the start of the line, so a prefix found
  // further in does not count.
  for (const std::string &line : run.trace_lines())
    if (line.rfind(prefix, 0) == 0)
      return true;
  return false;
}

// The whole trace is compared, so a refused version may not resize memory, ask for the video mode
// or touch the cursor between the version call and the exit.
TEST(Spine, DosBefore21DoesNothing) {
  for (const std::string &version :
       std::vector<std::string>{"1.25", "2.00", "0.99"}) {
    const PcRun run = run_program(
        quiet_setup({"payroll", "/d"}, {{"KVNX_DOS_VERSION", version}}));
    EXPECT_EQ(run.exit_code, 255);
    const std::vector<std::string> expected = {"dos version -> " + version,
                                               "dos exit FF"};
    EXPECT_EQ(run.trace_lines(), expected);
    EXPECT_TRUE(same_screen(ExpectedScreen{}, run.screen));
  }
}

// The notice after the run follows the program's own rule: any minor
// version of DOS 2 from 01 on runs as 2.10 does, and has no notice.
TEST(Spine, TheNoticeAfterTheRunFollowsTheProgramsOwnRule) {
  // The limit lies between 2.00 and 2.01. With no arguments an accepted version shows the help and
  // exits with 0.
  const struct {
    const char *version;
    bool runs;
  } cases[] = {{"0.99", false}, {"1.25", false}, {"2.00", false},
               {"2.01", true},  {"2.09", true},  {"2.10", true},
               {"3.30", true},  {"9.99", true}};
  for (const auto &c : cases) {
    const PcRun run =
        run_program(quiet_setup({}, {{"KVNX_DOS_VERSION", c.version}}));
    EXPECT_EQ(run.exit_code, c.runs ? 0 : 255) << c.version;
    // A refused run leaves exactly two trace lines, the version and the exit, so more than two
    // means the program went on.
    EXPECT_EQ(run.trace_lines().size() > 2, c.runs) << c.version;
    EXPECT_EQ(run.stderr_text.empty(), c.runs) << c.version;
  }
}

TEST(Spine, HelpRunTraceFromStartToExit) {
  // This rig runs nothing. It only tells where an equal setup places the program, for the
  // addresses expected in the trace of the run below.
  PcRig rig(quiet_setup());
  const uint16_t psp = rig.pc().psp_segment();
  // The resize keeps the paragraphs from the PSP up to the top of the stack.
  const uint16_t kept = uint16_t(rig.pc().stack_top_paragraph() - psp);
  const PcRun run = run_program(quiet_setup());
  ASSERT_EQ(run.exit_code, 0);
  const std::vector<std::string> lines = run.trace_lines();
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0], "dos version -> 3.30");
  EXPECT_EQ(lines[1], "dos resize " + hex4(psp) + " " + hex4(kept));
  // Only the request is compared, 10h paragraphs or 256 bytes; the segment handed back is left
  // open.
  EXPECT_EQ(lines[2].substr(0, 18), "dos alloc 0010 -> ");
  const std::vector<std::string> rest(lines.begin() + 3, lines.end());
  // The order matters as well as the calls. A scroll by 00 lines clears its window, here rows 0 to
  // 18h and columns 0 to 4Fh, the full 80 by 25 screen.
  const std::vector<std::string> expected = {
      "bios mode -> 03",
      "bios cursor 14 14",
      "bios scroll 00 07 00 00 18 4F",
      "bios scroll 00 07 00 00 18 4F", // the help screen clears again
      "bios cursor 06 07",
      "bios position 00 17 00",
      "dos exit 00"};
  EXPECT_EQ(rest, expected);
}

// A refused argument block ends the run before the screen is set up: the
// message goes to B800h and the colour cursor comes back, in any mode.
TEST(Spine, ErrorExitBeforeInitVideo) {
  for (const std::string &mode : std::vector<std::string>{"3", "7"}) {
    // No free memory makes the argument block's allocation fail, the third DOS call after the
    // version and the resize. Mode 7 is tried too, since the mode has not been read yet and must
    // make no difference.
    PcRig rig(quiet_setup({"payroll"},
                          {{"KVNX_MEMORY", "0"}, {"KVNX_VIDEO_MODE", mode}}));
    // build_arguments does not return here: the error exit ends the call, which gives the exit
    // code instead.
    EXPECT_EQ(rig.call([] {
      start_up();
      build_arguments();
    }),
              255);
    const PcRun run = rig.outcome();
    EXPECT_FALSE(has_line_starting(run, "bios mode"));
    const std::vector<std::string> lines = run.trace_lines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[2], "dos alloc 0010 -> fail");
    EXPECT_EQ(lines[lines.size() - 3], "bios cursor 06 07");
    EXPECT_EQ(lines[lines.size() - 2], "bios position 00 17 00");
    EXPECT_EQ(lines.back(), "dos exit FF");
    std::string message;
    // The memory is read directly because in mode 7 the displayed screen is at B000h. A cell is a
    // character and then its attribute, so column 16 of row 17 is at (17 * 80 + 16) * 2 = 2752 and
    // its colour at 2753.
    for (int column = 16; column < 63; ++column)
      message +=
          char(rig.pc().peek(FarPtr{uint16_t((17 * 80 + column) * 2), 0xB800}));
    EXPECT_EQ(message, " ERROR: Inadequate memory to run KVNXDEMO." +
                           std::string(5, ' '));
    EXPECT_EQ(rig.pc().peek(FarPtr{(17 * 80 + 16) * 2 + 1, 0xB800}), 0x4F);
  }
}

TEST(Spine, MonochromeModeUsesB000AndItsCursor) {
  const PcRun run =
      run_program(quiet_setup({"nosuch"}, {{"KVNX_VIDEO_MODE", "7"}}));
  EXPECT_EQ(run.exit_code, 255);
  EXPECT_EQ(run.char_at(14, 4), 0xDA); // the displayed B000h memory
  // The message starts at column 16 with a blank, so its first letter is in column 17.
  EXPECT_EQ(run.char_at(17, 17), 'E');
  EXPECT_TRUE(has_line_starting(run, "bios cursor 0B 0C"));
  EXPECT_FALSE(has_line_starting(run, "bios cursor 06 07"));
}

TEST(Spine, ProgramPathIsStringZero) {
  struct Case {
    std::string dos, path;
  };
  for (const Case &c :
       {Case{"3.30", "C:\\KVNX.EXE"}, Case{"2.11", "C"}, Case{"2.10", "C"}}) {
    // DOS 3 puts the program's path behind the environment strings. DOS 2 has none there, and
    // string zero is then the plain "C".
    PcRig rig(quiet_setup({"a"}, {{"KVNX_DOS_VERSION", c.dos}}));
    std::string path;
    rig.call([&] {
      start_up();
      build_arguments();
      path = string_at(argument(0));
    });
    EXPECT_EQ(path, c.path) << c.dos;
    EXPECT_EQ(state.dos_level, c.dos[0] == '3' ? 3 : 2);
  }
}

// An environment without strings: the closing empty string alone, or the
// pair of zero bytes; the path behind the word is found either way.
TEST(Spine, EnvironmentWithoutStrings) {
  // The strings are built by count because a literal "\0" would end at its first byte and give an
  // empty one.
  for (const std::string &lead : {std::string(1, '\0'), std::string(2, '\0')}) {
    PcRig rig(quiet_setup({"a"}));
    std::string path;
    rig.call([&] {
      start_up();
      // Behind the lead come the word 1, low byte first, and the path. With one zero byte the path
      // starts at offset 3, with two at offset 4.
      const std::string block = lead + "\x01" + std::string(1, '\0') +
                                "D:\\TOOLS\\KVNX.EXE" + std::string(1, '\0');
      // The block has to be written between the two calls: start_up comes before the environment's
      // segment is used, and build_arguments must find the new bytes.
      for (size_t i = 0; i < block.size(); ++i)
        pc().poke(FarPtr{uint16_t(i), state.env_segment}, uint8_t(block[i]));
      build_arguments();
      path = string_at(argument(0));
    });
    EXPECT_EQ(path, "D:\\TOOLS\\KVNX.EXE") << lead.size();
  }
}

// The block's layout, and a larger block when 16 paragraphs cannot hold
// the strings and their table.
TEST(Spine, ArgumentBlockLayoutAndSize) {
  PcRig small(quiet_setup({"ab", "c"}));
  small.call([] {
    start_up();
    build_arguments();
  });
  // "C:\KVNX.EXE" 0, "ab" 0, "c" 0: 17 bytes, one alignment byte.
  EXPECT_EQ(state.arg_count, 3);
  // The state is shared by all rigs, so these checks come before the second one is made. The table
  // of string offsets starts at 18, the first even offset after 17 bytes.
  EXPECT_EQ(state.arg_vector.offset, 18);
  EXPECT_TRUE(has_line_starting(small.outcome(), "dos alloc 0010 -> "));

  // Each argument costs two bytes of the command tail, a blank and its letter.
  std::vector<std::string> many(63, "a"); // 126 bytes of tail
  PcRig rig(quiet_setup(many));
  std::vector<std::string> strings;
  rig.call([&] {
    start_up();
    build_arguments();
    strings = argument_strings();
  });
  // 12 + 63 x 2 bytes of strings and 64 x 2 of table: 266 bytes.
  EXPECT_TRUE(has_line_starting(rig.outcome(), "dos alloc 0011 -> "));
  // The list equals the typed arguments alone, without the program's path that is string zero.
  EXPECT_EQ(strings, many);
}

TEST(Spine, ShowRecordWritesCellsAndReturnsTheNext) {
  PcRig rig(quiet_setup());
  // A record is column, row, foreground, background, then text up to a zero byte. The second one's
  // 15 and 4 make the attribute 0x4F.
  ScreenRecord table[] = {3,  2, 14, 1, 0, // an empty text
                          78, 2, 15, 4, 'a', 'b', 'c', 'd', 0};
  ScreenRecord *next = nullptr;
  rig.call([&] {
    next = show_record(table);
    show_record(next);
  });
  // Even an empty text takes its four leading bytes and the closing zero, so the next record
  // begins five entries on.
  EXPECT_EQ(next, table + 5);
  ExpectedScreen expected;
  expected.paint(78, 2, 0x4F, "abcd"); // runs on into the next row
  EXPECT_TRUE(same_screen(expected, rig.outcome().screen));
}

TEST(Spine, LongTextsAreCopiedWhole) {
  PcRig rig(quiet_setup());
  std::vector<ScreenRecord> record = {0, 3, 7, 1};
  std::string text;
  // From column 0 the 170 letters fill rows 3 and 4 and ten cells of row 5. The alphabet's 26 does
  // not divide 80, so a row copied twice or shifted would differ.
  for (int i = 0; i < 170; ++i)
    text += char('A' + i % 26);
  record.insert(record.end(), text.begin(), text.end());
  record.push_back(0);
  rig.call([&] { show_record(record.data()); });
  ExpectedScreen expected;
  expected.paint(0, 3, 0x17, text);
  EXPECT_TRUE(same_screen(expected, rig.outcome().screen));
}

TEST(Spine, NameWindowsScrollAndShowTheName) {
  PcRig rig(quiet_setup());
  // Names are fields of ten bytes. A full one has no closing zero, a short one ends at its first,
  // and the last name starts with a zero, so the X's behind it must not appear.
  rig.call([] {
    draw_main_panel();
    scroll_name_window(state.symbols_window,
                       reinterpret_cast<const uint8_t *>("ABCDEFGHIJ"));
    scroll_name_window(state.symbols_window,
                       reinterpret_cast<const uint8_t *>("SHORT\0\0\0\0\0"));
    scroll_name_window(state.modules_window,
                       reinterpret_cast<const uint8_t *>("\0XXXXXXXXX"));
  });
  const PcRun run = rig.outcome();
  EXPECT_TRUE(has_line_starting(run, "bios scroll 01 10 07 10 0C 1D"));
  EXPECT_TRUE(has_line_starting(run, "bios scroll 01 10 0E 10 0F 1D"));
  // Each call scrolls the window up one line and writes on its bottom row, so the first name has
  // moved from row 12 to row 11. Names start two cells inside the window, at column 18.
  EXPECT_EQ(cells_text(run.screen, 16, 11, 14), "  ABCDEFGHIJ  ");
  EXPECT_EQ(cells_text(run.screen, 16, 12, 14), "  SHORT       ");
  // The blank cell keeps the attribute the scroll filled in, and the name brings its own.
  EXPECT_EQ(run.attr_at(16, 12), 0x10);
  EXPECT_EQ(run.attr_at(18, 12), 0x1F);
  EXPECT_EQ(cells_text(run.screen, 16, 15, 14), std::string(14, ' '));
  EXPECT_EQ(run.char_at(31, 12), 0xB3); // the borders stay
  EXPECT_EQ(run.char_at(14, 12), 0xB3);
}

TEST(Spine, EndingsAndTheLowerLine) {
  struct Case {
    uint16_t preserve_date, in_handle;
    std::string during_tone, at_end;
  };
  const std::string thanks = "Thanks for trying the Korvanex demo!";
  const std::string blank(46, ' ');
  const std::string preserved = std::string(30, ' ') + "(Date Preserved)";
  // The date flag decides the lower line while the first tone sounds, the input handle what it
  // holds at the end: without a handle there are no thanks.
  for (const Case &c : {Case{1, 5, preserved, thanks + std::string(10, ' ')},
                        Case{0, 5, blank, thanks + std::string(10, ' ')},
                        Case{0, 0, blank, blank}}) {
    PcRig rig(quiet_setup({"a"}));
    // Set once the rig exists and before the call, as complete_run reads both from the shared
    // state.
    state.preserve_date = c.preserve_date;
    state.in_handle = c.in_handle;
    EXPECT_EQ(rig.call([] { complete_run(); }), 0);
    const PcRun run = rig.outcome();
    ASSERT_EQ(run.frame_count(), 6u); // five tones and the exit
    EXPECT_EQ(cells_text(run.frame(0), 16, 18, 46), c.during_tone);
    EXPECT_EQ(cells_text(run.screen, 16, 18, 46), c.at_end);
    EXPECT_EQ(run.trace_lines().back(), "dos exit 00");
  }
}

} // namespace

namespace {

// The wait lines in trace order stand for the tones. Their counts are hex passes: 2000 is 8192 and
// B000 is 45056.
std::vector<std::string> waits_of(const PcRun &run) {
  std::vector<std::string> waits;
  for (const std::string &line : run.trace_lines())
    if (line.rfind("wait", 0) == 0)
      waits.push_back(line);
  return waits;
}

// Whole runs over a small plain program: a completed one sounds the
// end-of-run tone and the tune, one that fails after the open only the
// error tone.
TEST(Spine, WholeRunEndings) {
  fixture::Options options;
  options.table = fixture::modules_table(
      {{fixture::named("MAIN"), fixture::named("ALPHA")},
       {fixture::named("OTHER"), fixture::named("ALPHA")}});
  PcSetup done = quiet_setup({"app", "/d"});
  done.files.add("/work/APP.EXE", fixture::build(options).bytes);
  const PcRun completed = run_program(std::move(done));
  EXPECT_EQ(completed.exit_code, 0);
  const std::vector<std::string> five = {"wait 2000", "wait 3000", "wait 3000",
                                         "wait 3000", "wait 3000"};
  EXPECT_EQ(waits_of(completed), five);
  // The lower line starts at column 16 and the note stands behind 30 blanks, hence column 46.
  // Frame 0 is taken at the first tone, before the thanks replace it.
  EXPECT_EQ(cells_text(completed.frame(0), 46, 18, 16), "(Date Preserved)");
  EXPECT_EQ(cells_text(completed.screen, 16, 18, 36),
            "Thanks for trying the Korvanex demo!");

  // The file exists and can be read, but 600 bytes of 'x' are no program, so the run fails after
  // the open.
  PcSetup refused = quiet_setup({"notexe.dat"});
  refused.files.add("/work/NOTEXE.DAT", std::string(600, 'x'));
  const PcRun failed = run_program(std::move(refused));
  EXPECT_EQ(failed.exit_code, 255);
  EXPECT_EQ(waits_of(failed), std::vector<std::string>{"wait B000"});
  EXPECT_EQ(cells_text(failed.screen, 17, 17, 45),
            "ERROR: Invalid Target or unknown Overlay Mgr.");
  // A failed run leaves the lower line blank, though its file was opened.
  EXPECT_EQ(cells_text(failed.screen, 16, 18, 46), std::string(46, ' '));
}

} // namespace
