// The findings of the fuzz targets, replayed through the same checks on
// every test run, and the watchers themselves: each must see the fault it
// is there to catch.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "platform/emulated_pc/process_data.h"
#include "program/ground/run_state.h"
#include "tests/fixtures/clipper_fixture.h"
#include "tests/support/command_checks.h"
#include "tests/support/file_contents.h"
#include "tests/support/index_checks.h"
#include "tests/support/pack_checked.h"
#include "tests/support/pc_run.h"
#include "tests/support/report_form_checks.h"
#include "tests/support/safety_checked_run.h"
#include "tests/support/safety_watch.h"

namespace {

namespace fs = std::filesystem;

// A folder that does not exist gives an empty list, and the loop over it then checks nothing. The
// order is whatever the file system yields, so no input may depend on an earlier one.
std::vector<fs::path> inputs_in(const char *folder) {
  std::vector<fs::path> paths;
  const fs::path dir = fs::path(KVNX_SOURCE_DIR) / "tests/regressions" / folder;
  if (fs::is_directory(dir))
    for (const auto &entry : fs::directory_iterator(dir))
      if (entry.is_regular_file())
        paths.push_back(entry.path());
  return paths;
}

// Empty exactly when there are no faults, so a comparison with "" both checks and prints them all
// on failure. Faults "a" and "b" give "a; b; ".
std::string joined(const std::vector<std::string> &faults) {
  std::string text;
  for (const std::string &fault : faults)
    text += fault + "; ";
  return text;
}

// Each folder of tests/regressions holds the inputs of one fuzz target.
TEST(SafetyRegressions, EveryKeptInputRunsSound) {
  using Checker = std::vector<std::string> (*)(const uint8_t *, size_t);
  // The folder name is paired with the check its fuzz target uses. All six share one signature;
  // the pack inputs are handled apart because their check also needs the corpus folder.
  const std::pair<const char *, Checker> folders[] = {
      {"run", faults_of_run_input},
      {"tail", faults_of_command_tail},
      {"host_run", faults_of_host_run},
      {"settings", faults_of_settings},
      {"report", faults_of_report_input},
      {"unique_index", faults_of_index_input}};
  for (const auto &[folder, faults_of] : folders)
    for (const fs::path &path : inputs_in(folder)) {
      // An empty file is a valid input: it reaches the check with size 0 and a pointer that may be
      // null.
      const std::vector<uint8_t> input = file_bytes(path);
      EXPECT_EQ(joined(faults_of(input.data(), input.size())), "")
          << folder << "/" << path.filename();
    }
  // The packer's inputs change corpus programs, where ../shared holds them.
  for (const fs::path &path : inputs_in("pack")) {
    const std::vector<uint8_t> input = file_bytes(path);
    EXPECT_EQ(joined(faults_of_pack_input(input.data(), input.size(),
                                          KVNX_CORPUS_DIR)),
              "")
        << path.filename();
  }
}

// DOS reads a name that ends in its only full stop as one without an
// extension: the program named `PROG.` is the file PROG, and an overlay
// named `B.` the file B. Both runs complete, as under DOS.
TEST(SafetyRegressions, NamesEndingInAFullStopNameTheFileWithoutExtension) {
  // The first test replays these two as well, but asks only for no faults. Here the run must also
  // complete with exit code 0, which shows that the file was found.
  for (const char *name : {"target_named_with_final_full_stop",
                           "overlay_named_with_final_full_stop"}) {
    const std::vector<uint8_t> bytes =
        file_bytes(fs::path(KVNX_SOURCE_DIR) / "tests/regressions/run" / name);
    // The same path as for a fuzz input: the bytes are decoded, turned into a PC setup and run
    // under watch from /work.
    const RunInput input = decode_run_input(bytes.data(), bytes.size());
    const CheckedRun run = checked_run(setup_of(input), "/work");
    EXPECT_EQ(joined(run.faults), "") << name;
    EXPECT_EQ(run.exit_code, 0) << name;
  }
}

// The checks hold on sound programs of every kind: a finding is a fault of
// the program, not of the watchers.
TEST(SafetyRegressions, SoundProgramsOfEveryKindPassTheChecks) {
  // The three kinds share one set of options and one neighbour file, so only the layout of the
  // program differs between the runs.
  for (fixture::Kind kind :
       {fixture::Kind::plain, fixture::Kind::behind_manager,
        fixture::Kind::in_overlay}) {
    fixture::Options options;
    options.kind = kind;
    options.startup_paragraph = 0x1234;
    options.overlay_names = {"A.OVL"};
    options.table = fixture::modules_table(
        {{fixture::named("MAIN"), fixture::named("X")}, {fixture::named("X")}});
    RunInput input;
    input.target = fixture::build(options).bytes;
    // Empty, but under the name that overlay_names gives, so the overlay is there when a program
    // looks for it.
    input.neighbours = {{NeighbourFile::regular, "A.OVL", {}}};
    const CheckedRun run = checked_run(setup_of(input), "/work");
    EXPECT_EQ(joined(run.faults), "") << int(kind);
    EXPECT_EQ(run.exit_code, 0) << int(kind);
  }
}

// Kept inputs are stored in this encoding, so encoder and decoder have to agree on it for a file
// to replay the case it was kept for.
TEST(SafetyRegressions, RunInputsDecodeAsEncoded) {
  RunInput input;
  input.dos_choice = 1;
  input.video_mode = 7;
  // 300 does not fit in one byte: it is 0x012C, and a decoder that dropped the high byte would
  // give back 44.
  input.memory_kib = 300;
  input.switch_d = true;
  input.in_subdirectory = true;
  input.no_extension = true;
  // The zero in the middle shows that the target is carried by length and not ended at a NUL.
  input.target = {'M', 'Z', 0, 1};
  // A neighbour without contents comes before one with three bytes, so a wrong length for the
  // first would spoil the name or bytes of the second.
  input.neighbours = {{NeighbourFile::fifo, "A.OVL", {}},
                      {NeighbourFile::regular, "B.OVL", {1, 2, 3}}};
  const std::vector<uint8_t> bytes = encode_run_input(input);
  const RunInput back = decode_run_input(bytes.data(), bytes.size());
  EXPECT_EQ(back.memory_kib, 300);
  // country_fails was not set above and must come back false, so that one switch is not taken for
  // another.
  EXPECT_TRUE(back.switch_d && back.in_subdirectory && !back.country_fails &&
              back.no_extension);
  EXPECT_EQ(back.target, input.target);
  // Stops the test before the two neighbours are indexed.
  ASSERT_EQ(back.neighbours.size(), 2u);
  EXPECT_EQ(back.neighbours[0].kind, NeighbourFile::fifo);
  EXPECT_EQ(back.neighbours[1].name, "B.OVL");
  EXPECT_EQ(back.neighbours[1].bytes, input.neighbours[1].bytes);
}

// A PC under watch with one file of 100 bytes, handle 5.
struct Watched {
  // The order of the members matters: pc is built from rig and faults, so both must be declared,
  // and thereby constructed, before it.
  PcRig rig;
  std::vector<std::string> faults;
  CheckingPc pc{rig.pc(), faults};
  uint16_t handle = 0;

  static PcSetup setup() {
    PcSetup s;
    s.files.add("/work/DATA.BIN", std::vector<uint8_t>(100, 0x41));
    return s;
  }
  // The file is opened through the watched PC, for reading only (mode 0x00), so the later reads on
  // the handle pass through the same checks.
  Watched() : rig(setup()) { pc.dos_open("DATA.BIN", 0x00, handle); }
};

TEST(SafetyRegressions, CheckingPcSeesEveryStrayAccess) {
  Watched w;
  uint16_t block = 0, got = 0;
  // Two paragraphs of 16 bytes, so the block is 32 bytes long and offset 32 is the first outside
  // it.
  ASSERT_TRUE(w.pc.dos_alloc(2, block));
  // Larger than the block on purpose: the copy of 33 bytes below then strays only in the emulated
  // memory and not in this array.
  uint8_t bytes[40] = {};
  // First the accesses that must pass: the block filled to its last byte, a character in video
  // memory, the command tail in the PSP, and a read from the file that just fits the block.
  w.pc.copy_to(FarPtr{0, block}, bytes, 32);
  w.pc.poke(FarPtr{0, 0xB800}, 'A');
  w.pc.peek(FarPtr{0x81, program_psp_segment});
  ASSERT_TRUE(w.pc.dos_read_far(w.handle, 32, FarPtr{0, block}, got));
  EXPECT_EQ(joined(w.faults), "") << "all of these are the program's own";

  const struct {
    const char *what;
    std::function<void()> access;
  } strays[] = {
      {"write past the block",
       [&] {
         // One byte more than the block holds, the smallest overrun there is.
         w.pc.copy_to(FarPtr{0, block}, bytes, 33);
       }},
      {"write to DOS memory",
       [&] {
         w.pc.poke(FarPtr{0, 0x0400}, 1);
       }},
      {"read of memory never given",
       [&] {
         w.pc.peek(FarPtr{0, 0x9000});
       }},
      {"offset wrap",
       [&] {
         // From offset 0xFFF8 only 8 bytes are left in the segment, so the last 8 of the 16 would
         // wrap round to offset 0.
         w.pc.copy_from(FarPtr{0xFFF8, block}, bytes, 16);
       }},
      {"far read past the block",
       [&] {
         // The file has 100 bytes, so all 33 can be delivered and the read does not fall short of
         // the block's end.
         w.pc.dos_read_far(w.handle, 33, FarPtr{0, block}, got);
       }},
      {"far read into video memory",
       [&] {
         // Video memory was fine for the poke above, but a DOS read into it counts as a fault.
         w.pc.dos_read_far(w.handle, 1, FarPtr{0, 0xB800}, got);
       }},
      {"near read past its field",
       [&] {
         // A near read goes to an address in the program's own data, here the header field of
         // state, and is asked for one byte more than that field holds.
         w.pc.dos_read(w.handle, sizeof state.header + 1,
                       reinterpret_cast<uint8_t *>(&state.header), got);
       }},
  };
  for (const auto &stray : strays) {
    // Cleared before each access, so that exactly one fault can be laid to it; neither silence nor
    // a double report will do.
    w.faults.clear();
    stray.access();
    EXPECT_EQ(w.faults.size(), 1u) << stray.what;
  }
}

TEST(SafetyRegressions, WatchedFilesSeeAFileOpenedOutsideTheDirectory) {
  MemoryFiles files;
  files.add("/work/APPS/A.OVL", "a").add("/work/B.OVL", "b").add_dir("/work/D");
  std::vector<std::string> opened, faults;
  WatchedFiles watched(files, "/work/APPS", opened, faults);
  EXPECT_NE(watched.open_read("/work/APPS/A.OVL"), nullptr);
  // A directory yields no file, so the attempt is no fault even though it lies outside /work/APPS.
  EXPECT_EQ(watched.open_read("/work/D"), nullptr);
  EXPECT_TRUE(faults.empty()) << "a directory opens nothing";
  // The watcher records the fault but does not block the access: the file still opens.
  EXPECT_NE(watched.open_read("/work/B.OVL"), nullptr);
  EXPECT_EQ(faults.size(), 1u);
  // All three attempts are listed, including the directory that failed to open.
  EXPECT_EQ(opened.size(), 3u);
}

} // namespace
