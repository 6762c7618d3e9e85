// The trace lines of every service, and the screen frames of the waits and
// the exit.
#include <gtest/gtest.h>

#include "tests/support/pc_run.h"

namespace {

#ifdef _WIN32
// The C runtime of Windows sets its variables its own way.
void setenv(const char *name, const char *value, int) {
  // _putenv_s overwrites any existing value, so the flag that POSIX setenv takes is accepted but
  // not used.
  _putenv_s(name, value);
}
// In the Windows runtime an empty value removes the variable.
void unsetenv(const char *name) { _putenv_s(name, ""); }
#endif

// Drives the services one after another on a single PC, so later lines depend on earlier calls:
// the open hands out handle 5, the reads move through its two bytes, and the first close makes the
// second fail.
TEST(EmulatedPcTrace, OneLinePerServiceInItsFormat) {
  PcSetup setup;
  setup.env["KVNX_COUNTRY"] = "1.:";
  setup.env["KVNX_MEMORY"] = "1";
  // The stamp is 25 March 1990, 12:00 UTC. Packed for DOS, the date is 10 << 9 | 3 << 5 | 25 =
  // 1479h and the time 12 << 11 = 6000h, the words expected from dos_filetime.
  setup.files.add("/work/PAYROLL.EXE", "MZ", 638366400);
  // File times are packed as local time, so the zone is fixed to keep the expected words the same
  // on any host.
  setenv("TZ", "UTC0", 1);
  tzset();
  PcRig rig(std::move(setup));
  Pc &pc = rig.pc();
  uint16_t h = 0, seg = 0, got = 0, date = 0, time = 0;
  uint8_t buffer[34];
  pc.dos_version();
  pc.dos_resize(0x0070, 0x0400);
  pc.dos_alloc(0x0010, seg);
  // 1 KiB is 64 paragraphs. The first block took 16 and a header, which leaves 47, so 256 are
  // refused.
  pc.dos_alloc(0x0100, seg);
  pc.dos_open("PAYROLL.EXE", 0xA0, h);
  pc.dos_open("A\"\x01\xE9.OVL", 0x00, h);
  pc.dos_read(5, 34, buffer, got);
  // The file is already at its end: this read succeeds with a count of 0, unlike the read from
  // unopened handle 9, which fails.
  pc.dos_read_far(5, 0x0200, FarPtr{0, 0x2000}, got);
  pc.dos_read(9, 1, buffer, got);
  pc.dos_seek(5, 0x00012345);
  pc.dos_seek(8, 0);
  pc.dos_filetime(5, date, time);
  pc.dos_filetime(8, date, time);
  pc.dos_country(buffer);
  pc.dos_close(5);
  pc.dos_close(5);
  pc.bios_video_mode();
  pc.bios_cursor_shape(0x14, 0x14);
  pc.bios_cursor_position(0, 23, 0);
  pc.bios_scroll_up(1, 0x10, 3, 4, 10, 79);
  pc.port_out(0x43, 0xB6);
  pc.port_in(0x61);
  pc.busy_wait(0xB000);
  // dos_exit does not return to its caller; rig.call ends there and yields the exit code.
  EXPECT_EQ(rig.call([&] { pc.dos_exit(255); }), 255);
  const std::vector<std::string> expected = {
      "dos version -> 3.30",
      "dos resize 0070 0400",
      "dos alloc 0010 -> 0471",
      "dos alloc 0100 -> fail",
      "dos open A0 \"PAYROLL.EXE\" -> 0005",
      "dos open 00 \"A\\x22\\x01\\xE9.OVL\" -> fail",
      "dos read 0005 0022 -> 0002",
      "dos read 0005 0200 -> 0000",
      "dos read 0009 0001 -> fail",
      "dos seek 0005 00012345 -> ok",
      "dos seek 0008 00000000 -> fail",
      "dos filetime 0005 -> 1479 6000",
      "dos filetime 0008 -> fail",
      "dos country -> 1 . :",
      "dos close 0005 -> ok",
      "dos close 0005 -> fail",
      "bios mode -> 03",
      "bios cursor 14 14",
      "bios position 00 17 00",
      "bios scroll 01 10 03 04 0A 4F",
      "out 43 B6",
      "in 61 -> 30",
      "wait B000",
      "dos exit FF",
  };
  EXPECT_EQ(rig.outcome().trace_lines(), expected);
  // The zone belongs to the whole process and would otherwise carry over into later tests.
  unsetenv("TZ");
  tzset();
}

struct CountryCase {
  const char *version;
  const char *country;
  bool ok;
  uint8_t order, date_separator, time_separator; // bytes 0, 11, 13
  const char *line;
};

TEST(EmulatedPcTrace, CountryBufferFollowsTheDosVersion) {
  // DOS 2.11 leaves bytes 11 and 13 unfilled, yet its trace line still shows the configured
  // separators.
  const CountryCase cases[] = {
      {"3.30", "1.:", true, 1, '.', ':', "dos country -> 1 . :"},
      {"5.00", "2-.", true, 2, '-', '.', "dos country -> 2 - ."},
      {"2.11", "1.:", true, 1, 0, 0, "dos country -> 1 . :"},
      {"3.30", "fail", false, 0, 0, 0, "dos country -> fail"},
  };
  for (const CountryCase &c : cases) {
    PcSetup setup;
    setup.env["KVNX_DOS_VERSION"] = c.version;
    setup.env["KVNX_COUNTRY"] = c.country;
    PcRig rig(std::move(setup));
    // Zeroed so that bytes the service does not write compare equal to 0.
    uint8_t buffer[34] = {};
    EXPECT_EQ(rig.pc().dos_country(buffer), c.ok) << c.version << c.country;
    if (c.ok) {
      EXPECT_EQ(buffer[0] | buffer[1] << 8, c.order);
      EXPECT_EQ(buffer[11], c.date_separator);
      EXPECT_EQ(buffer[13], c.time_separator);
    }
    EXPECT_EQ(rig.outcome().trace_lines().back(), c.line);
  }
}

// Two waits and the exit give three frames; a wait of 0 counts too. Frames hold two bytes per
// cell, so index 2 is the character in column 1.
TEST(EmulatedPcTrace, FramesAreTakenAtEveryWaitAndAtTheExit) {
  PcRig rig;
  Pc &pc = rig.pc();
  pc.poke(FarPtr{0, 0xB800}, 'A');
  pc.busy_wait(3);
  pc.poke(FarPtr{0, 0xB800}, 'B');
  pc.poke(FarPtr{2, 0xB000}, 'M'); // not displayed in mode 3
  pc.busy_wait(0);
  pc.poke(FarPtr{0, 0xB800}, 'C');
  rig.call([&] { pc.dos_exit(0); });
  PcRun run = rig.outcome();
  ASSERT_EQ(run.frame_count(), 3u);
  EXPECT_EQ(run.frame(0)[0], 'A');
  EXPECT_EQ(run.frame(1)[0], 'B');
  EXPECT_EQ(run.frame(1)[2], ' ');
  EXPECT_EQ(run.frame(2)[0], 'C');
  EXPECT_EQ(run.char_at(0, 0), 'C');
  EXPECT_EQ(run.attr_at(0, 0), 0x07);
}

TEST(EmulatedPcTrace, ModeSevenDisplaysAndScrollsTheMonochromeMemory) {
  PcSetup setup;
  setup.env["KVNX_VIDEO_MODE"] = "7";
  PcRig rig(std::move(setup));
  Pc &pc = rig.pc();
  pc.poke(FarPtr{160, 0xB000}, 'x'); // row 1, column 0
  // Row 1 moves to row 0, and the vacated row 24 is blanked with attribute 70h.
  pc.bios_scroll_up(1, 0x70, 0, 0, 24, 79);
  rig.call([&] { pc.dos_exit(0); });
  PcRun run = rig.outcome();
  EXPECT_EQ(run.char_at(0, 0), 'x');
  EXPECT_EQ(run.char_at(0, 24), ' ');
  EXPECT_EQ(run.attr_at(0, 24), 0x70);
}

TEST(EmulatedPcTrace, ScrollMovesRowsInsideTheWindowOnly) {
  PcRig rig;
  Pc &pc = rig.pc();
  auto cell = [](int column, int row) {
    return FarPtr{uint16_t((row * 80 + column) * 2), 0xB800};
  };
  // Each row gets its own letter, so a letter found after the scroll tells which row it came from.
  for (int row = 0; row < 25; ++row)
    for (int column = 0; column < 80; ++column)
      pc.poke(cell(column, row), uint8_t('a' + row));
  // The window is rows 5 to 9, columns 10 to 20. Scrolled by 2, rows 5 to 7 take the letters of
  // rows 7 to 9, and rows 8 and 9 become blanks with attribute 1Eh.
  pc.bios_scroll_up(2, 0x1E, 5, 10, 9, 20);
  EXPECT_EQ(pc.peek(cell(10, 5)), 'a' + 7);
  EXPECT_EQ(pc.peek(cell(20, 7)), 'a' + 9);
  EXPECT_EQ(pc.peek(cell(10, 8)), ' ');
  EXPECT_EQ(pc.peek(far_add(cell(20, 9), 1)), 0x1E);
  EXPECT_EQ(pc.peek(cell(9, 5)), 'a' + 5) << "left of the window";
  EXPECT_EQ(pc.peek(cell(21, 9)), 'a' + 9) << "right of the window";
  EXPECT_EQ(pc.peek(cell(10, 10)), 'a' + 10) << "below the window";
  pc.bios_scroll_up(0, 0x07, 0, 0, 24, 79); // lines 0 clears all
  EXPECT_EQ(pc.peek(cell(79, 24)), ' ');
  EXPECT_EQ(pc.peek(cell(0, 0)), ' ');
}

} // namespace
