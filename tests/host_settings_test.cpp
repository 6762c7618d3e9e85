// The settings of a host run, the country default from the locale, and the
// command line that the emulated DOS hands to the program.
#include <gtest/gtest.h>

#include "platform/emulated_pc/process_data.h"
#include "platform/host/locale_country.h"
#include "tests/support/pc_run.h"

namespace {

struct SettingCase {
  const char *name;
  const char *value;
  bool valid;
};

TEST(HostSettings, InvalidValuesRefuseTheRunNamingTheVariable) {
  // The pairs sit on both sides of each limit: 255 and 256 for the video mode, 600 and 601 for the
  // memory, 1000000 and 1000001 for the pass time. A DOS version is one digit, a point and two
  // digits, so 3.3 is refused while 3.30 runs.
  const SettingCase cases[] = {
      {"KVNX_DOS_VERSION", "3.30", true},
      {"KVNX_DOS_VERSION", "1.25", true},
      {"KVNX_DOS_VERSION", "3.3", false},
      {"KVNX_DOS_VERSION", "10.00", false},
      {"KVNX_DOS_VERSION", "3,30", false},
      {"KVNX_DOS_VERSION", "", false},
      {"KVNX_VIDEO_MODE", "0", true},
      {"KVNX_VIDEO_MODE", "255", true},
      {"KVNX_VIDEO_MODE", "256", false},
      {"KVNX_VIDEO_MODE", "-1", false},
      {"KVNX_VIDEO_MODE", "7h", false},
      {"KVNX_COUNTRY", "1.:", true},
      {"KVNX_COUNTRY", "2- ", true},
      {"KVNX_COUNTRY", "fail", true},
      {"KVNX_COUNTRY", "3/:", false},
      {"KVNX_COUNTRY", "0/", false},
      {"KVNX_COUNTRY", "0/:x", false},
      {"KVNX_COUNTRY", "0\t:", false},
      {"KVNX_MEMORY", "0", true},
      {"KVNX_MEMORY", "600", true},
      {"KVNX_MEMORY", "601", false},
      {"KVNX_MEMORY", "64k", false},
      {"KVNX_PASS_NS", "0", true},
      {"KVNX_PASS_NS", "1000000", true},
      {"KVNX_PASS_NS", "1000001", false},
      {"KVNX_PASS_NS", "99999999999", false},
      {"KVNX_PASS_NS", "000000000005", true}, // leading zeros, any number
      {"KVNX_MEMORY", "0000000000601", false},
      {"KVNX_SOUND", "auto", true},
      {"KVNX_SOUND", "off", true},
      {"KVNX_SOUND", "/tmp/x.wav", true},
      {"KVNX_SOUND", "x.mp3", false},
      {"KVNX_SOUND", "on", false},
      {"KVNX_SCREEN", "ansi", true},
      {"KVNX_SCREEN", "text", true},
      {"KVNX_SCREEN", "off", true},
      {"KVNX_SCREEN", "TEXT", false},
      {"KVNX_SCREEN", "\n1", false}, // still one line
      {"KVNX_TRACE", "t.txt", true},
      {"KVNX_TRACE", "", false},
      {"KVNX_DUMP", "", false},
      {"KVNX_UNPACK", "on", true},
      {"KVNX_UNPACK", "off", true},
      {"KVNX_UNPACK", "ON", false},
      {"KVNX_UNPACK", "1", false},
      {"KVNX_UNPACK", "", false},
      {"KVNX_DRIVE_D", "/work", true},
      {"KVNX_DRIVE_D", "", false},
  };
  for (const SettingCase &c : cases) {
    PcSetup setup;
    setup.env[c.name] = c.value;
    // Every case runs with the screen off, except those that test KVNX_SCREEN itself, which must
    // keep their own value.
    setup.env["KVNX_SCREEN"] =
        std::string(c.name) == "KVNX_SCREEN" ? c.value : "off";
    // The valid KVNX_DRIVE_D case needs this directory, as a drive must name one that exists.
    setup.files.add_dir("/work");
    PcRun run = run_program(std::move(setup));
    std::string label = std::string(c.name) + "=" + c.value;
    if (c.valid) {
      // Exit code 2 stands for a refused setting. Any other code will do here, and the trace that
      // is not empty shows that the program started.
      EXPECT_NE(run.exit_code, 2) << label;
      EXPECT_FALSE(run.trace.empty()) << label << ": the program ran";
      continue;
    }
    EXPECT_EQ(run.exit_code, 2) << label;
    EXPECT_TRUE(run.trace.empty()) << label << ": nothing may run";
    EXPECT_NE(run.stderr_text.find(c.name), std::string::npos) << label;
    // The first line feed must also be the last character, which allows exactly one line.
    EXPECT_EQ(run.stderr_text.find('\n'), run.stderr_text.size() - 1)
        << label << ": one line";
  }
}

// The value stands quoted as the trace quotes a path: a line feed, an
// escape or a quote in it cannot break the line or reach the terminal.
TEST(HostSettings, TheRefusalQuotesTheValue) {
  // The escape, the quote and the line feed each come out as \x and two hex digits, so the message
  // keeps its own closing quote and its single line feed.
  PcSetup setup = quiet_setup({}, {{"KVNX_COUNTRY", "1\x1B\"\n"}});
  EXPECT_EQ(run_program(std::move(setup)).stderr_text,
            "kvnx: KVNX_COUNTRY: not a valid value: \"1\\x1B\\x22\\x0A\"\n");
}

TEST(HostSettings, TheSettingsReachTheServices) {
  PcSetup setup;
  setup.env = {{"KVNX_DOS_VERSION", "2.11"},
               {"KVNX_VIDEO_MODE", "7"},
               {"KVNX_PASS_NS", "5"}};
  PcRig rig(std::move(setup));
  DosVersion v = rig.pc().dos_version();
  EXPECT_EQ(v.major, 2);
  // The digits after the point are read as a decimal number, so 2.11 gives minor version 11.
  EXPECT_EQ(v.minor, 11);
  EXPECT_EQ(rig.pc().bios_video_mode(), 7);
  rig.pc().busy_wait(100);
  // 100 passes of 5 ns each. The exact match also requires that the version and video mode calls
  // before it add no time.
  EXPECT_EQ(rig.pc().elapsed_ns(), 500u);
}

struct FormatCase {
  const char *date_format;
  const char *time_format;
  const char *country;
};

TEST(HostSettings, CountryFromTheLocaleFormats) {
  // The result is a digit for the date's order (0 month first, 1 day first, 2 year first), then
  // the date mark and the time mark. Thus "%d.%m.%Y" with "%T" gives "1.:". Where a format offers
  // no ASCII mark, '/' and ':' stand in.
  const FormatCase cases[] = {
      {"%m/%d/%Y", "%r", "0/:"},               // en_US
      {"%d.%m.%Y", "%T", "1.:"},               // de_DE
      {"%Y-%m-%d", "%H:%M:%S", "2-:"},         // sv_SE
      {"%Y年%m月%d日", "%H時%M分%S秒", "2/:"}, // ja_JP: no ASCII marks
      {"%d/%m/%y", "%H.%M.%S", "1/."},         // fi-like time
      {"%D", "%R", "0/:"},
      {"%F", "%T", "2-:"},
      {"", "", "0/:"}, // nothing usable
  };
  for (const FormatCase &c : cases)
    EXPECT_EQ(country_from_formats(c.date_format, c.time_format), c.country)
        << c.date_format;
}

TEST(HostSettings, CountryDefaultFollowsLcAllThenLcTimeThenLang) {
  struct LocaleCase {
    std::map<std::string, std::string> env;
    const char *dos_line;
  };
  // Where two variables are set they disagree, so the line shows which one won: LC_TIME over LANG,
  // LC_ALL over LC_TIME, and KVNX_COUNTRY over the locale. An empty environment, C and POSIX all
  // give the default 0 / :.
  const LocaleCase cases[] = {
      {{}, "dos country -> 0 / :"},
      {{{"LANG", "C"}}, "dos country -> 0 / :"},
      {{{"LANG", "POSIX"}}, "dos country -> 0 / :"},
      {{{"LANG", "de_DE.UTF-8"}}, "dos country -> 1 . :"},
      {{{"LANG", "en_US.UTF-8"}}, "dos country -> 0 / :"},
      {{{"LANG", "de_DE.UTF-8"}, {"LC_TIME", "sv_SE.UTF-8"}},
       "dos country -> 2 - :"},
      {{{"LC_ALL", "ja_JP.UTF-8"}, {"LC_TIME", "de_DE.UTF-8"}},
       "dos country -> 2 / :"},
      {{{"LANG", "de_DE.UTF-8"}, {"KVNX_COUNTRY", "0/:"}},
       "dos country -> 0 / :"},
  };
  for (const LocaleCase &c : cases) {
    PcSetup setup;
    setup.env = c.env;
    PcRig rig(std::move(setup));
    // The DOS country call fills a block of 34 bytes.
    uint8_t buffer[34];
    rig.pc().dos_country(buffer);
    // Reads the last line of the trace, so no other traced call may come between dos_country and
    // this check.
    EXPECT_EQ(rig.outcome().trace_lines().back(), c.dos_line);
  }
}

// Reads the command tail out of the program segment prefix, byte by byte up to the carriage return
// that ends it. The loop has no other end, so the rig must have stored that byte; the length comes
// from the terminator alone.
std::string tail_of(PcRig &rig) {
  std::string tail;
  uint16_t psp = rig.pc().psp_segment();
  for (uint16_t i = psp_tail; rig.pc().peek(FarPtr{i, psp}) != 0x0D; ++i)
    tail += char(rig.pc().peek(FarPtr{i, psp}));
  return tail;
}

TEST(HostSettings, TheTailIsTheArgumentsJoinedAndAtMost126Bytes) {
  PcSetup setup;
  setup.args = {"a b", "", "\xE9,~"};
  PcRig rig(std::move(setup));
  // One blank joins each pair of arguments and the empty one still counts, hence two blanks in a
  // row. No quotes are put around "a b", and the byte 0xE9 passes unchanged.
  EXPECT_EQ(tail_of(rig), "a b  \xE9,~");

  PcSetup longest;
  longest.args = {std::string(126, 'x')};
  PcRig fits(std::move(longest));
  EXPECT_EQ(tail_of(fits).size(), 126u);

  PcSetup too_long;
  // The joining blank counts too: 100 + 1 + 26 = 127, one byte over the limit, although the
  // arguments alone would fit. The run is refused, not cut short.
  too_long.args = {std::string(100, 'x'), std::string(26, 'y')};
  PcRun run = run_program(std::move(too_long));
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_TRUE(run.trace.empty());
  EXPECT_EQ(std::count(run.stderr_text.begin(), run.stderr_text.end(), '\n'),
            1);
}

TEST(HostSettings, AHostPathArgumentStartsDosInItsDirectory) {
  PcSetup setup;
  setup.cwd = "/work";
  setup.args = {"../apps/payroll.exe", "/d"};
  // The file has to exist for the argument to be taken as a host path: "../apps" from /work leads
  // to /apps, and only the file's name stays in the tail.
  setup.files.add_dir("/work").add("/apps/payroll.exe", "MZ");
  PcRig rig(std::move(setup));
  EXPECT_EQ(tail_of(rig), "payroll.exe /d");
  uint16_t handle = 0;
  // Opening the bare name works only if the current directory has become /apps, not /work. It also
  // shows that the capitals find the lower-case host file.
  EXPECT_TRUE(rig.pc().dos_open("PAYROLL.EXE", 0xA0, handle));

  PcSetup not_a_file;
  // The path stands second here, and the tail keeps it as it was given.
  not_a_file.args = {"/d", "x/y"};
  PcRig unchanged(std::move(not_a_file));
  EXPECT_EQ(tail_of(unchanged), "/d x/y");
}

} // namespace
