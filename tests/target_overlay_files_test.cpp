// The check of an overlaid program's overlay files: which names of the
// list are opened, with the target's directory, and what ends the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "program/executable/open_target.h"
#include "program/executable/overlay_files.h"
#include "program/executable/startup_code.h"
#include "program/ground/run_state.h"
#include "tests/support/case_names.h"
#include "tests/support/target_run.h"

namespace {

struct OverlayCase {
  const char *what;
  const char *target; // argument 1
  // Names end in a zero byte and 0xFF closes the list. The first name is not opened: from PROG,
  // A.OVL, B.OVL the run opens A.OVL and B.OVL. Zeros inside the text mean that each row has to
  // give its length, for the first two 5 + 6 + 6 + 1 = 18.
  std::vector<uint8_t> names_list;
  std::vector<std::string> files;  // host files beside the target
  // Attempts count, not successes: a missing file is listed here too, while a name refused before
  // any open is not.
  std::vector<std::string> opened; // the paths opened, in order
  const char *message;             // "" for a completed run
  bool read_only = false;
  bool cut_after_list = false; // the file, and the area read, end there
  std::optional<uint16_t> names_offset = std::nullopt; // not the fixture's
};

// Where the fixture's names list ends in the file: the area sits below the
// manager's code at paragraph 100h, after three descriptors.
uint32_t end_of_list(size_t list_bytes) {
  const uint32_t area_paragraphs = uint32_t((48 + list_bytes + 16 + 15) / 16);
  return (0x100 - area_paragraphs + 0x20) * 16 + 8 + 48 + uint32_t(list_bytes);
}

// Takes a std::string built with a length, because a bare literal would be converted only up to
// its first zero byte and the list would end after PROG.
std::vector<uint8_t> list(const std::string &text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

const char *const missing = "ERROR: Missing overlay:";

const OverlayCase overlay_cases[] = {
    {"present",
     "PROG",
     list(std::string("PROG\0A.OVL\0B.OVL\0\xFF", 18)),
     {"/work/A.OVL", "/work/B.OVL"},
     {"A.OVL", "B.OVL"},
     ""},
    {"missing",
     "PROG",
     list(std::string("PROG\0A.OVL\0B.OVL\0\xFF", 18)),
     {"/work/A.OVL"},
     {"A.OVL", "B.OVL"},
     "ERROR: Missing overlay: B.OVL"},
    {"name ending in a full stop has no extension",
     "PROG",
     list(std::string("PROG\0B.\0\xFF", 9)),
     {"/work/B"},
     {"B."},
     ""},
    {"read-only counts as missing",
     "PROG",
     list(std::string("PROG\0A.OVL\0\xFF", 12)),
     {"/work/A.OVL"},
     {"A.OVL"},
     "ERROR: Missing overlay: A.OVL",
     true},
    {"empty name",
     "PROG",
     list(std::string("PROG\0\0\xFF", 7)),
     {},
     {""},
     missing},
    {"name with a blank ends the list",
     "PROG",
     list(std::string("PROG\0A.OVL\0B OVL\0", 17)),
     {"/work/A.OVL"},
     {"A.OVL"},
     ""},
    {"first name followed by another byte",
     "PROG",
     list(std::string("PROG\x01"
                      "A.OVL\0\xFF",
                      12)),
     {},
     {},
     ""},
    {"empty first name checks nothing",
     "PROG",
     list(std::string("\0A.OVL\0\xFF", 8)),
     {},
     {},
     ""},
    {"long name shows its first 22 characters",
     "PROG",
     list(std::string("PROG\0ABCDEFGHIJKLMNOPQRSTUVWXYZ\0\xFF", 33)),
     {},
     {"ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
     "ERROR: Missing overlay: ABCDEFGHIJKLMNOPQRSTUV"},
    {"drive prefix",
     "B:PROG",
     list(std::string("PROG\0A.OVL\0\xFF", 12)),
     {"/b/A.OVL"},
     {"B:A.OVL"},
     ""},
    {"root prefix",
     "\\PROG",
     list(std::string("PROG\0A.OVL\0\xFF", 12)),
     {"/A.OVL"},
     {"\\A.OVL"},
     ""},
    {"subdirectory prefix",
     "SUB\\PROG",
     list(std::string("PROG\0A.OVL\0\xFF", 12)),
     {"/work/SUB/A.OVL"},
     {"SUB\\A.OVL"},
     ""},
    {"name leaving the directory is not opened",
     "PROG",
     list(std::string("PROG\0..\\A.OVL\0\xFF", 15)),
     {"/A.OVL"},
     {},
     "ERROR: Missing overlay: ..\\A.OVL"},
    {"directory and name over 33 characters",
     "SUB\\PROG",
     list(std::string("PROG\0ABCDEFGHIJKLMNOPQRSTUVWXYZ1.OVL\0\xFF", 39)),
     {},
     {},
     "ERROR: Missing overlay: ABCDEFGHIJKLMNOPQRSTUV"},
    {"name reaching a subdirectory is not opened",
     "PROG",
     list(std::string("PROG\0SUB/A.OVL\0\xFF", 16)),
     {"/work/SUB/A.OVL"},
     {},
     "ERROR: Missing overlay: SUB/A.OVL"},
    {"name reaching a drive is not opened",
     "PROG",
     list(std::string("PROG\0C:A.OVL\0\xFF", 14)),
     {"/A.OVL"},
     {},
     "ERROR: Missing overlay: C:A.OVL"},
    // The area delivered holds 50h bytes: three descriptors and the list.
    {"names offset below 8 checks nothing",
     "PROG",
     list(std::string("PROG\0A.OVL\0\xFF", 12)),
     {},
     {},
     "",
     false,
     false,
     0x0004},
    {"list starting at the end of the area checks nothing",
     "PROG",
     list(std::string("PROG\0A.OVL\0\xFF", 12)),
     {},
     {},
     "",
     false,
     false,
     0x0008 + 0x0050},
};

class OverlayFiles : public ::testing::TestWithParam<OverlayCase> {};

TEST_P(OverlayFiles, OpensTheListedFiles) {
  const OverlayCase &c = GetParam();
  fixture::Options options;
  options.kind = fixture::Kind::behind_manager;
  options.names_list = c.names_list;
  options.names_offset = c.names_offset;
  if (c.cut_after_list)
    options.truncate_to = end_of_list(c.names_list.size());
  const std::vector<uint8_t> exe = fixture::build(options).bytes;
  PcSetup setup = program_setup(exe, {c.target}, {{"KVNX_DRIVE_B", "/b"}});
  // The same program stands in each directory a row can name as its target, so the prefix in the
  // argument decides where the overlays are looked for.
  setup.files.add("/work/SUB/PROG.EXE", exe);
  setup.files.add("/b/PROG.EXE", exe);
  setup.files.add("/PROG.EXE", exe);
  for (const std::string &file : c.files)
    setup.files.add(file, "overlay", default_file_mtime, c.read_only);
  const PcRun run = run_program(std::move(setup));
  std::vector<std::string> opened;
  // Overlays are opened with access code C2 and the target with A0, so this text picks out the
  // overlays. It is 13 characters long, quote included, and the path runs from there to the
  // closing quote; an empty name gives an empty path.
  for (const std::string &line : run.trace_lines())
    if (line.rfind("dos open C2 \"", 0) == 0)
      opened.push_back(line.substr(13, line.find('"', 13) - 13));
  EXPECT_EQ(opened, c.opened);
  EXPECT_EQ(run.exit_code, c.message[0] == 0 ? 0 : 255);
  if (c.message[0] != 0) {
    EXPECT_EQ(message_line(run), c.message);
  }
}

INSTANTIATE_TEST_SUITE_P(Lists, OverlayFiles,
                         ::testing::ValuesIn(overlay_cases),
                         [](const auto &info) {
                           return case_name(info.param.what);
                         });

// A list that runs to the end of the bytes delivered: the file ends in
// the middle of the manager's data area, after "B.OV".
TEST(OverlayFilesShortArea, UnfinishedLastNameIsNotUsed) {
  std::vector<uint8_t> file(0x18, 0);
  OverlayDescriptor terminal{};
  // Less the 8 bytes before the area this is 10h, the byte after the one 16-byte descriptor.
  terminal.names_offset = 0x18; // area offset 10h
  terminal.marker = 0xFFFF;
  const uint8_t *t = reinterpret_cast<const uint8_t *>(&terminal);
  file.insert(file.end(), t, t + 16);
  // 5 + 6 + 4 = 15 bytes, the last name without its zero. With the descriptor before them 16 + 15
  // = 31, the 001F that the read of 0080 delivers.
  const std::string names("PROG\0A.OVL\0B.OV", 15);
  file.insert(file.end(), names.begin(), names.end());
  PcSetup setup = program_setup(file);
  setup.files.add("/work/A.OVL", "overlay");
  // Present on purpose: if the cut name were used, the open would succeed and no message would
  // show it, so the trace is searched for it below.
  setup.files.add("/work/B.OV", "overlay");
  PcRig rig(std::move(setup));
  // The main sequence does not run here, so the test fills in by hand the state that the three
  // steps called below start from: path and length, DOS level, entry code and initial_cs.
  std::strcpy(state.in_spec.path, "PROG.EXE");
  state.in_spec.length = 8;
  state.dos_level = 3;
  const uint8_t manager_entry[10] = {0xFA, 0x8C, 0xC7, 0x8C, 0xD6,
                                     0x8B, 0xCC, 0xBA, 0x01, 0x00};
  std::memcpy(state.entry_code, manager_entry, sizeof manager_entry);
  state.header.initial_cs = 0x0009; // an area of 8 paragraphs
  // The order matters: the area is read through the file that open_target opened, at the place the
  // matched entry code gives. A failed ASSERT leaves just the lambda, which must therefore return
  // void. std::nullopt means that the steps returned without ending the program.
  EXPECT_EQ(rig.call([] {
    ASSERT_TRUE(open_target());
    ASSERT_TRUE(match_manager_signature());
    check_overlay_files();
  }),
            std::nullopt);
  const PcRun run = rig.outcome();
  EXPECT_NE(run.trace.find("dos read 0005 0080 -> 001F"), std::string::npos);
  EXPECT_NE(run.trace.find("dos open C2 \"A.OVL\" -> 0006"), std::string::npos);
  EXPECT_EQ(run.trace.find("B.OV\""), std::string::npos);
}

// An area of 4,097 paragraphs: its byte count, taken on 16 bits, is 16, so
// one read of 16 bytes brings the terminal descriptor and nothing more.
TEST(OverlayFilesShortArea, AreaOf4096ParagraphsOrMoreIsOneReadOnSixteenBits) {
  // The filler goes on well past the descriptor, so a longer read would have bytes to deliver and
  // its count would show in the trace.
  std::vector<uint8_t> file(0x400, 0x90);
  std::fill(file.begin(), file.begin() + 0x18, 0);
  OverlayDescriptor terminal{};
  terminal.names_offset = 0x0000; // below the area: no list
  terminal.marker = 0xFFFF;
  std::memcpy(file.data() + 0x18, &terminal, 16);
  PcRig rig(program_setup(file));
  std::strcpy(state.in_spec.path, "PROG.EXE");
  state.in_spec.length = 8;
  state.dos_level = 3;
  const uint8_t manager_entry[10] = {0xFA, 0x8C, 0xC7, 0x8C, 0xD6,
                                     0x8B, 0xCC, 0xBA, 0x01, 0x00};
  std::memcpy(state.entry_code, manager_entry, sizeof manager_entry);
  // The area starts at paragraph 1, so it has 0x1002 - 1 = 0x1001 paragraphs. Times 16 that is
  // 0x10010 bytes, of which 16 bits keep 0x0010. The memory request is in paragraphs and keeps the
  // full count.
  state.header.initial_cs = 0x1002;
  EXPECT_EQ(rig.call([] {
    ASSERT_TRUE(open_target());
    ASSERT_TRUE(match_manager_signature());
    check_overlay_files();
  }),
            std::nullopt);
  EXPECT_EQ(state.terminal_descriptor.marker, 0xFFFF);
  const std::vector<std::string> calls = target_calls(rig.outcome());
  // Open, memory request, seek and one read; a fifth call would mean that the rest of the area was
  // read too.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[1].substr(0, 15), "dos alloc 1001 ");
  EXPECT_EQ(calls[2], "dos seek 0005 00000018 -> ok");
  EXPECT_EQ(calls[3], "dos read 0005 0010 -> 0010");
}

// The sharing bits in the high half of the access code came with DOS 3, so version 2.11 gets the
// plain codes: 00 to read the target, 02 to read and write an overlay. Write access is asked for
// here as well, which is why a read-only overlay counts as missing.
TEST(OverlayFilesUnderDos2, AreOpenedWithAccessCode02) {
  fixture::Options options;
  options.kind = fixture::Kind::behind_manager;
  options.overlay_names = {"A.OVL"};
  PcSetup setup = program_setup(fixture::build(options).bytes, {"PROG"},
                                {{"KVNX_DOS_VERSION", "2.11"}});
  setup.files.add("/work/A.OVL", "overlay");
  const PcRun run = run_program(std::move(setup));
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.trace.find("dos open 00 \"PROG.EXE\" -> 0005"),
            std::string::npos);
  EXPECT_NE(run.trace.find("dos open 02 \"A.OVL\" -> 0006"), std::string::npos);
}

} // namespace
