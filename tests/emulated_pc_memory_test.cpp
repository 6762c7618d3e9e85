// The emulated PC's memory: the address space, the process data that DOS
// hands over, and the accounting of DOS memory blocks.
#include <gtest/gtest.h>

#include "platform/emulated_pc/process_data.h"
#include "platform/emulated_pc/video_bios.h"
#include "program/ground/run_state.h"
#include "program/run/main_sequence.h"
#include "tests/support/pc_run.h"
#include "tests/support/report_cases.h"
#include "tests/support/target_run.h"

namespace {

TEST(EmulatedPcMemory, AddressesWrapAtOneMebibyteAndOffsetsInsideTheirSegment) {
  PcRig rig;
  Pc &pc = rig.pc();
  pc.poke(FarPtr{0x0010, 0xFFFF}, 0xAB); // FFFF0h + 10h wraps to 0
  EXPECT_EQ(pc.peek(FarPtr{0x0000, 0x0000}), 0xAB);
  const uint8_t bytes[3] = {1, 2, 3};
  pc.copy_to(FarPtr{0xFFFF, 0x2000}, bytes, 3); // 2000:FFFF, 2000:0000, ...
  EXPECT_EQ(pc.peek(FarPtr{0xFFFF, 0x2000}), 1);
  EXPECT_EQ(pc.peek(FarPtr{0x0000, 0x2000}), 2);
  EXPECT_EQ(pc.peek(FarPtr{0x0001, 0x2000}), 3);
  EXPECT_EQ(pc.peek(FarPtr{0x0000, 0x3000}), 0) << "must not spill into 30000h";
  uint8_t back[3] = {};
  pc.copy_from(FarPtr{0xFFFF, 0x2000}, back, 3);
  EXPECT_EQ(back[2], 3);
}

// Function 06h on a window whose cells run past the top of memory (segment
// FFFFh from its top row on) does what it does in video memory, where they
// lie end to end.
TEST(EmulatedPcMemory, AWindowScrollsAlikeWhereItsCellsWrapAtTheTop) {
  PcMemory memory;
  const uint16_t wrapping = 0xFFFF;
  for (uint16_t offset = 0; offset < 4000; ++offset)
    for (uint16_t segment : {colour_video_bank, wrapping})
      memory.poke(FarPtr{offset, segment}, uint8_t(offset * 7));
  for (uint16_t segment : {colour_video_bank, wrapping})
    scroll_up(memory, segment, 2, 0x1F, 0, 2, 12, 40);
  auto at = [&](uint16_t segment, int column, int row) {
    return memory.peek(FarPtr{uint16_t((row * 80 + column) * 2), segment});
  };
  EXPECT_EQ(at(colour_video_bank, 10, 0), uint8_t((2 * 80 + 10) * 2 * 7));
  EXPECT_EQ(at(colour_video_bank, 40, 12), 0x20);
  EXPECT_EQ(memory.peek(FarPtr{(12 * 80 + 40) * 2 + 1, colour_video_bank}),
            0x1F);
  for (uint16_t offset = 0; offset < 4000; ++offset)
    ASSERT_EQ(memory.peek(FarPtr{offset, wrapping}),
              memory.peek(FarPtr{offset, colour_video_bank}))
        << offset;
}

TEST(EmulatedPcMemory, BothVideoBanksStartAsGreyBlanks) {
  PcRig rig;
  for (uint16_t segment : {uint16_t(0xB800), uint16_t(0xB000)})
    for (uint16_t offset : {uint16_t(0), uint16_t(3998), uint16_t(0x7FFE)}) {
      EXPECT_EQ(rig.pc().peek(FarPtr{offset, segment}), 0x20);
      EXPECT_EQ(rig.pc().peek(FarPtr{uint16_t(offset + 1), segment}), 0x07);
    }
}

// Paragraphs lent in place are the memory itself; none that pass 1 MiB
// or reach a video bank, whose writes the screen must see, are lent.
TEST(EmulatedPcMemory, ParagraphsAreLentInPlaceOnlyBelowTheVideoBanks) {
  PcRig rig;
  Pc &pc = rig.pc();
  uint8_t *lent = pc.paragraphs_in_place(0x2000, 0x1001);
  ASSERT_NE(lent, nullptr);
  lent[0x10005] = 0xAB;
  EXPECT_EQ(pc.peek(FarPtr{0x0005, 0x3000}), 0xAB);
  pc.poke(FarPtr{0x000F, 0x2000}, 0xCD);
  EXPECT_EQ(lent[0x0F], 0xCD);
  EXPECT_NE(pc.paragraphs_in_place(0xA000, 0x1000), nullptr);
  EXPECT_NE(pc.paragraphs_in_place(0xC000, 0x4000), nullptr);
  EXPECT_EQ(pc.paragraphs_in_place(0xA000, 0x1001), nullptr);
  EXPECT_EQ(pc.paragraphs_in_place(0xB7FF, 1), nullptr);
  EXPECT_EQ(pc.paragraphs_in_place(0xBFFF, 2), nullptr);
  EXPECT_NE(pc.paragraphs_in_place(0xFFFF, 1), nullptr);
  EXPECT_EQ(pc.paragraphs_in_place(0xFFFF, 2), nullptr);
  EXPECT_EQ(pc.paragraphs_in_place(0xF000, 0x1001), nullptr);
}

std::string text_at(Pc &pc, FarPtr at) {
  std::string text;
  for (uint8_t c; (c = pc.peek(at)) != 0; at = far_add(at, 1))
    text += char(c);
  return text;
}

// Every way of writing, across the video banks and where an address
// wraps: back at power-on, the memory is byte for byte a new one.
TEST(EmulatedPcMemory, PowerOnPutsBackEveryByteWritten) {
  PcMemory used, fresh;
  used.poke(FarPtr{0x0010, 0xFFFF}, 0xAB);
  const uint8_t bytes[4096] = {1, 2, 3};
  used.copy_to(FarPtr{0xF000, 0x2000}, bytes, sizeof bytes);
  used.copy_to(FarPtr{0xFFFE, 0x3000}, bytes, 3);
  used.copy_to(FarPtr{0x0FFF, colour_video_bank}, bytes, 3);
  used.put_text(FarPtr{0x7FFE, mono_video_bank}, "text");
  used.run_at(FarPtr{0x0100, 0x9000}, 512)[511] = 0x55;
  used.paragraphs_in_place(0x4000, 0x1100)[0x10FFF] = 0x66;
  scroll_up(used, colour_video_bank, 1, 0x4E, 0, 0, 24, 79);
  used.power_on();
  for (uint32_t at = 0; at < memory_bytes; ++at) {
    const FarPtr address{uint16_t(at & 0xF), uint16_t(at >> 4)};
    ASSERT_EQ(used.peek(address), fresh.peek(address)) << std::hex << at;
  }
}

// After a whole run, a restarted PC is a new one: its memory byte for
// byte, the DOS memory it gives out, its clock.
TEST(EmulatedPcMemory, ARestartedPcIsANewOne) {
  const std::vector<uint8_t> program = case_bytes(report_cases().front());
  PcRig fresh(program_setup(program));
  PcRig used(program_setup(program));
  ASSERT_EQ(used.call([] { korvanex_main(pc()); }), 0);
  used.pc().restart("PROG");
  EXPECT_EQ(used.pc().free_paragraphs(), fresh.pc().free_paragraphs());
  EXPECT_EQ(used.pc().elapsed_ns(), 0u);
  for (uint32_t at = 0; at < memory_bytes; ++at) {
    const FarPtr address{uint16_t(at & 0xF), uint16_t(at >> 4)};
    ASSERT_EQ(used.pc().memory().peek(address),
              fresh.pc().memory().peek(address))
        << std::hex << at;
  }
}

TEST(EmulatedPcMemory, PrefixHoldsTheTailAndTheEnvironmentBlock) {
  PcSetup setup;
  setup.args = {"PAYROLL", "/d"};
  PcRig rig(std::move(setup));
  Pc &pc = rig.pc();
  uint16_t psp = pc.psp_segment();
  EXPECT_EQ(pc.peek(FarPtr{0x80, psp}), 10);
  std::string tail;
  for (uint16_t i = 0x81; pc.peek(FarPtr{i, psp}) != 0x0D; ++i)
    tail += char(pc.peek(FarPtr{i, psp}));
  EXPECT_EQ(tail, "PAYROLL /d");

  uint16_t env =
      uint16_t(pc.peek(FarPtr{0x2C, psp}) | pc.peek(FarPtr{0x2D, psp}) << 8);
  FarPtr at{0, env};
  EXPECT_EQ(text_at(pc, at), "COMSPEC=C:\\COMMAND.COM");
  at = far_add(at, 23);
  EXPECT_EQ(text_at(pc, at), "PATH=C:\\");
  at = far_add(at, 9);
  EXPECT_EQ(pc.peek(at), 0) << "the empty string closes the list";
  EXPECT_EQ(pc.peek(far_add(at, 1)), 0x01);
  EXPECT_EQ(pc.peek(far_add(at, 2)), 0x00);
  EXPECT_EQ(text_at(pc, far_add(at, 3)), "C:\\KVNX.EXE");
}

TEST(EmulatedPcMemory, ProgramBlockIsLowAndTheLargestRegionEndsBelowA000) {
  PcSetup setup;
  setup.env["KVNX_MEMORY"] = "600";
  PcRig rig(std::move(setup));
  Pc &pc = rig.pc();
  EXPECT_LT(pc.psp_segment(), pc.stack_top_paragraph());
  uint16_t segment = 0;
  ASSERT_TRUE(pc.dos_alloc(600 * 64, segment));
  EXPECT_EQ(segment, pc.stack_top_paragraph() + 1);
  EXPECT_LE(uint32_t(segment) + 600 * 64, 0xA000u);
}

struct AllocCase {
  uint16_t kib;
  std::vector<uint16_t> requests;
  std::vector<bool> granted;
  uint16_t free_after;
};

TEST(EmulatedPcMemory, AllocationCostsAHeaderPerBlockAndNothingIsFreed) {
  const AllocCase cases[] = {
      {1, {64}, {true}, 0},          // n = F takes it all
      {1, {63}, {true}, 0},          // F - n - 1 = 0
      {1, {10}, {true}, 53},         // F - n - 1
      {1, {65}, {false}, 64},        // n > F
      {1, {0, 0}, {true, true}, 62}, // 0 paragraphs still cost the header
      {0, {0, 1}, {true, false}, 0}, // no room at all
      {1, {16, 47, 1}, {true, true, false}, 0},
  };
  for (const AllocCase &c : cases) {
    PcSetup setup;
    setup.env["KVNX_MEMORY"] = std::to_string(c.kib);
    PcRig rig(std::move(setup));
    uint16_t expected_segment = rig.pc().stack_top_paragraph() + 1;
    for (size_t i = 0; i < c.requests.size(); ++i) {
      uint16_t segment = 0;
      bool ok = rig.pc().dos_alloc(c.requests[i], segment);
      EXPECT_EQ(ok, c.granted[i]) << c.kib << " KiB, request " << i;
      if (ok) {
        EXPECT_EQ(segment, expected_segment);
        expected_segment = uint16_t(segment + c.requests[i] + 1);
      }
    }
    EXPECT_EQ(rig.pc().free_paragraphs(), c.free_after) << c.kib << " KiB";
  }
}

} // namespace
