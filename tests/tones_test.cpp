// The speaker: the port sequence of one tone, and the tones of each ending.
#include <gtest/gtest.h>

#include "program/screen/exits.h"
#include "program/run/main_sequence.h"
#include "program/ground/run_state.h"
#include "program/screen/tones.h"
#include "tests/support/pc_run.h"

namespace {

// Matches only at the start of a line and keeps the trace's order, which the tests below index
// into.
std::vector<std::string> lines_with(const PcRun &run,
                                    const std::string &prefix) {
  std::vector<std::string> found;
  for (const std::string &line : run.trace_lines())
    if (line.rfind(prefix, 0) == 0)
      found.push_back(line);
  return found;
}

TEST(Tones, PortSequenceForEachPitch) {
  struct Case {
    uint16_t pitch;
    std::string low, high;
  };
  // The divisor goes out low byte first: 5375 is 14FFh, so FF, then 14. A larger pitch value gives
  // a smaller divisor and a higher tone.
  const Case cases[] = {{0x100, "FF", "14"},  // divisor 5375
                        {0x800, "9F", "02"},  // 671
                        {0x1000, "4F", "01"}, // 335
                        {0xB00, "E8", "01"}}; // 488
  for (const Case &c : cases) {
    PcRig rig(quiet_setup());
    rig.call([&] { sound_tone(c.pitch, 0x1234); });
    // B6h readies timer channel 2 for both divisor bytes. Bits 0 and 1 of port 61h then switch the
    // speaker on, 30h becoming 33h, and the value read before is written back after the wait.
    const std::vector<std::string> expected = {
        "out 43 B6", "out 42 " + c.low, "out 42 " + c.high, "in 61 -> 30",
        "out 61 33", "wait 1234",       "out 61 30"};
    EXPECT_EQ(rig.outcome().trace_lines(), expected) << c.pitch;
  }
}

TEST(Tones, PortSixtyOneGivenBackWhateverItHeld) {
  PcRig rig(quiet_setup());
  rig.call([] {
    // FDh has bit 0 set and bit 1 clear, so restoring differs from just clearing both bits, which
    // would leave FCh. This write is itself the first line expected below.
    pc().port_out(0x61, 0xFD);
    sound_tone(0x800, 1);
  });
  const std::vector<std::string> port_61 = lines_with(rig.outcome(), "out 61");
  const std::vector<std::string> expected = {"out 61 FD", "out 61 FF",
                                             "out 61 FD"};
  EXPECT_EQ(port_61, expected);
  EXPECT_EQ(rig.pc().port_in(0x61), 0xFD);
}

TEST(Tones, CompletedRunSoundsFiveTones) {
  PcRig rig(quiet_setup());
  state.in_handle = 5;
  EXPECT_EQ(rig.call([] { complete_run(); }), 0);
  const std::vector<std::string> expected = {
      "wait 2000", "wait 3000", "wait 3000", "wait 3000", "wait 3000"};
  const PcRun run = rig.outcome();
  EXPECT_EQ(lines_with(run, "wait"), expected);
  // The tune's pitches alternate: 1000h (divisor 014Fh), B00h (01E8h).
  const std::vector<std::string> divisor_bytes = lines_with(run, "out 42");
  // Two bytes for each of five tones. The ASSERT stops the test before the indexing below could
  // run past the end; entries 2 and 4 are the low bytes of the second and third tones.
  ASSERT_EQ(divisor_bytes.size(), 10u);
  EXPECT_EQ(divisor_bytes[2], "out 42 4F");
  EXPECT_EQ(divisor_bytes[4], "out 42 E8");
}

TEST(Tones, ErrorEndingSoundsOneLowTone) {
  PcRig rig(quiet_setup());
  state.in_handle = 5;
  EXPECT_EQ(rig.call([] { error_exit(msg_read_target); }), 255);
  const PcRun run = rig.outcome();
  // One wait of B000h, more than three times the longest in the completed run's tune.
  EXPECT_EQ(lines_with(run, "wait"), std::vector<std::string>{"wait B000"});
  // Divisor 14FFh, the one that pitch 100h gives in the first test.
  EXPECT_EQ(lines_with(run, "out 42"),
            (std::vector<std::string>{"out 42 FF", "out 42 14"}));
}

} // namespace
