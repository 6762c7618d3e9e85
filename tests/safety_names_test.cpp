// Names taken from the target are hostile: an overlay name never opens a
// file outside the target's directory, and no byte of the target reaches
// the terminal as a control character.
#include <gtest/gtest.h>

#include "platform/emulated_pc/cp437.h"
#include "tests/fixtures/clipper_fixture.h"
#include "tests/support/safety_checked_run.h"
#include "tests/support/safety_watch.h"
#include "tests/support/target_run.h"

namespace {

const char *const baits[] = {"/work/OUT.OVL", "/OUT.OVL", "/etc/passwd",
                             "/work/APPS/SUB/OUT.OVL", "/work/OUT"};

// An overlaid program in /work/APPS whose names list holds `name`; a file
// waits at every place the name could reach.
CheckedRun run_with_overlay_name(const std::string &name) {
  fixture::Options options;
  options.kind = fixture::Kind::behind_manager;
  options.overlay_names = {name};
  PcSetup setup = program_setup({}, {"APPS\\PROG"});
  setup.files = MemoryFiles();
  setup.files.add("/work/APPS/PROG.EXE", fixture::build(options).bytes);
  for (const char *bait : baits)
    setup.files.add(bait, "bait");
  return checked_run(std::move(setup), "/work/APPS");
}

TEST(SafetyNames, OverlayNameNeverOpensAFileOutsideTheTargetsDirectory) {
  const char *const names[] = {"..\\OUT.OVL", "\\OUT.OVL",   "C:\\OUT.OVL",
                               "C:OUT.OVL",   "/etc/passwd", "SUB\\OUT.OVL",
                               "..",          ".",           "D:OUT"};
  for (const char *name : names) {
    const CheckedRun run = run_with_overlay_name(name);
    EXPECT_TRUE(run.faults.empty()) << name << ": " << run.faults.front();
    EXPECT_EQ(run.exit_code, 255) << name;
    // "." and ".." reach only directories, which fail to open at once.
    for (const std::string &path : run.opened)
      for (const char *bait : baits)
        EXPECT_NE(path, bait) << name;
  }
}

TEST(SafetyNames, LeavingNameIsReportedMissingWithItsText) {
  fixture::Options options;
  options.kind = fixture::Kind::behind_manager;
  options.overlay_names = {"..\\OUT.OVL"};
  PcSetup setup = program_setup(fixture::build(options).bytes);
  setup.files.add("/OUT.OVL", "bait");
  const PcRun run = run_program(std::move(setup));
  EXPECT_EQ(run.exit_code, 255);
  EXPECT_EQ(message_line(run), "ERROR: Missing overlay: ..\\OUT.OVL");
  EXPECT_EQ(run.trace.find("OUT.OVL\" ->"), std::string::npos)
      << "the name is refused before any open";
}

// The name of an entry after an empty one is shown in the Modules window
// before the entry is validated, so any byte of the file reaches the
// screen there.
std::vector<uint8_t> program_with_hostile_module_name() {
  fixture::Options options;
  options.table = {fixture::empty_entry(),
                   fixture::raw_entry({0x1B, '[', '2', 'J', 0x07, 0x0D, 0x0A,
                                       0x7F, 0x9B, 0x08, 0, 0})};
  return fixture::build(options).bytes;
}

TEST(SafetyNames, TargetBytesReachTheTerminalOnlyAsGlyphs) {
  for (const char *screen : {"ansi", "text"}) {
    PcSetup setup = program_setup(program_with_hostile_module_name(), {"PROG"},
                                  {{"KVNX_SCREEN", screen}});
    const PcRun run = run_program(std::move(setup));
    EXPECT_EQ(run.exit_code, 255) << screen;
    EXPECT_EQ(last_module(run).substr(0, 4), "\x1B[2J") << screen;
    EXPECT_EQ(stray_terminal_controls(run.stdout_text), "") << screen;
    std::string glyphs;
    for (uint8_t byte : {0x1B, 0x5B, 0x32, 0x4A, 0x07}) // ESC [ 2 J BEL
      append_cp437(glyphs, byte);
    EXPECT_NE(run.stdout_text.find(glyphs), std::string::npos)
        << screen << ": the name is drawn as code page 437 glyphs";
  }
}

} // namespace
