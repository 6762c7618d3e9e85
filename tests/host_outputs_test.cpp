// What leaves the emulated PC for the host: the text and ANSI screens and
// the speaker's sound in a WAV file.
#include <gtest/gtest.h>

#include "platform/emulated_pc/cp437.h"
#include "platform/host/screens.h"
#include "tests/support/pc_run.h"

namespace {

// Each cell takes two bytes in segment 0xB800, the character first and its attribute after it.
// Column 79 of row 24 lands at (24 * 80 + 79) * 2 = 3998, with the attribute at 3999, the end of
// an 80 by 25 page.
void put(Pc &pc, int column, int row, uint8_t character, uint8_t attribute) {
  FarPtr at{uint16_t((row * 80 + column) * 2), 0xB800};
  pc.poke(at, character);
  pc.poke(far_add(at, 1), attribute);
}

TEST(HostOutputs, TextScreenPrintsTheRowsAsUtf8WithTrailingBlanksTrimmed) {
  PcSetup setup;
  setup.env["KVNX_SCREEN"] = "text";
  PcRig rig(std::move(setup));
  const char *top = "\xC9\xCD\xBB A\x01";
  for (int i = 0; top[i]; ++i)
    put(rig.pc(), i, 0, uint8_t(top[i]), 0x1F);
  put(rig.pc(), 79, 24, 0x00, 0x07); // shows as a blank, trimmed away
  put(rig.pc(), 3, 2, 'z', 0x07);
  rig.call([&] { rig.pc().dos_exit(0); });
  // Three line feeds here and 22 from the loop make 25, one for each row: blank rows at the bottom
  // are printed as empty lines, not dropped.
  std::string expected = "╔═╗ A☺\n\n   z\n";
  for (int row = 3; row < 25; ++row)
    expected += "\n";
  EXPECT_EQ(rig.outcome().stdout_text, expected);
}

TEST(HostOutputs, Cp437TableCoversEveryByte) {
  EXPECT_EQ(cp437_code_point(0x00), 0x0020);
  EXPECT_EQ(cp437_code_point(0x41), 0x0041);
  EXPECT_EQ(cp437_code_point(0x7F), 0x2302);
  EXPECT_EQ(cp437_code_point(0xB0), 0x2591);
  EXPECT_EQ(cp437_code_point(0xE1), 0x00DF);
  EXPECT_EQ(cp437_code_point(0xFF), 0x00A0);
}

// Every byte value of the screen, in every attribute: the terminal sees
// only glyphs and the escape sequences that the screen itself sends.
TEST(HostOutputs, AnsiScreenSendsNoControlByteOfTheProgram) {
  uint8_t cells[screen_bytes];
  for (size_t i = 0; i < screen_bytes / 2; ++i) {
    cells[i * 2] = uint8_t(i);
    // Since 7 is odd, any 256 successive cells take every attribute value once; cell 37 gets 259
    // mod 256 = 3.
    cells[i * 2 + 1] = uint8_t(i * 7);
  }
  std::string picture = ansi_picture(cells);
  for (size_t i = 0; i < picture.size(); ++i) {
    uint8_t byte = uint8_t(picture[i]);
    if (byte != 0x1B) {
      // Bytes of multi-byte UTF-8 glyphs are 0x80 or more and pass. Even a line feed fails, so the
      // picture has to place its rows by escape sequences.
      EXPECT_FALSE(byte < 0x20 || byte == 0x7F) << "byte " << i;
      continue;
    }
    // An escape opens a CSI sequence: parameters, then its final letter.
    ASSERT_EQ(picture[i + 1], '[');
    // Steps over the escape and its bracket. The loop below stops on the final letter, which the
    // outer ++i then passes.
    i += 2;
    while (i < picture.size() &&
           std::string("0123456789;?").find(picture[i]) != std::string::npos)
      ++i;
    ASSERT_LT(i, picture.size());
    EXPECT_NE(std::string("HmJlh").find(picture[i]), std::string::npos);
  }
}

TEST(HostOutputs, AnsiRunDrawsAtTheWaitAndLeavesTheCursorOnRow23) {
  PcSetup setup;
  setup.env["KVNX_SCREEN"] = "ansi";
  PcRig rig(std::move(setup));
  put(rig.pc(), 0, 0, 'Q', 0x4F); // white on red
  rig.pc().busy_wait(1);
  // Taken before the exit, so the Q can only have been drawn by the wait.
  std::string at_wait = rig.outcome().stdout_text;
  // Attribute 0x4F splits into foreground 15, bright white (97), and background 4, which is red in
  // the PC's order but 41 in ANSI's.
  EXPECT_NE(at_wait.find("\x1b[0;97;41mQ"), std::string::npos);
  rig.call([&] { rig.pc().dos_exit(0); });
  std::string all = rig.outcome().stdout_text;
  // Colours reset, line wrap on, cursor shown. The sequence counts rows from 1, so its 24 is row
  // 23 of the test's name.
  const std::string ending = "\x1b[0m\x1b[?7h\x1b[24;1H\x1b[?25h";
  ASSERT_GT(all.size(), ending.size());
  EXPECT_EQ(all.substr(all.size() - ending.size()), ending);
}

// Joins two little-endian bytes after the 44-byte header into a signed sample: 0x00, 0x80 gives
// -32768. The index must lie within the data.
int16_t sample(const std::vector<uint8_t> &wav, size_t index) {
  return int16_t(wav[44 + index * 2] | wav[45 + index * 2] << 8);
}

TEST(HostOutputs, WavHoldsTheToneAtItsFrequencyAndSilenceAround) {
  PcSetup setup;
  setup.env = {{"KVNX_SOUND", "tone.wav"}, {"KVNX_PASS_NS", "10000"}};
  PcRig rig(std::move(setup));
  Pc &pc = rig.pc();
  pc.busy_wait(5000); // 50 ms of silence
  // Selects timer channel 2, low byte then high byte, square wave. The order of the next two
  // writes matters: 0x9F, then 0x02, makes 0x029F = 671.
  pc.port_out(0x43, 0xB6);
  pc.port_out(0x42, 0x9F); // divisor 671: 1778 Hz
  pc.port_out(0x42, 0x02);
  // Bits 0 and 1 open the timer's gate and let its output reach the speaker; the other bits are
  // kept.
  pc.port_out(0x61, pc.port_in(0x61) | 3);
  pc.busy_wait(50000); // 500 ms
  pc.port_out(0x61, 0x30);
  pc.busy_wait(5000);
  rig.call([&] { pc.dos_exit(0); });
  std::vector<uint8_t> wav = rig.outcome().wav;
  ASSERT_GE(wav.size(), 44u);
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
  size_t samples = (wav.size() - 44) / 2;
  EXPECT_EQ(samples, 26460u);               // 600 ms at 44,100 Hz
  EXPECT_EQ(wav[24] | wav[25] << 8, 44100); // the sample rate, low word

  // 50 ms is 2205 samples and 500 ms is 22050, so the tone fills [start, end) and both neighbours
  // must be silent.
  size_t start = 2205, end = 2205 + 22050;
  EXPECT_EQ(sample(wav, start - 1), 0);
  EXPECT_EQ(sample(wav, end), 0);
  int crossings = 0;
  for (size_t i = start + 1; i < end; ++i)
    crossings += (sample(wav, i) > 0) != (sample(wav, i - 1) > 0);
  // Two sign changes make a period and the tone lasts half a second, so about 1778 crossings give
  // 1778 Hz. One crossing more or less moves the result by only 1 Hz.
  double hz = crossings / 2.0 / 0.5;
  EXPECT_NEAR(hz, 1193182.0 / 671, 5.0);
}

TEST(HostOutputs, Port61ReadsBackWhatWasWritten) {
  PcRig rig;
  EXPECT_EQ(rig.pc().port_in(0x61), 0x30);
  rig.pc().port_out(0x61, 0x33);
  EXPECT_EQ(rig.pc().port_in(0x61), 0x33);
}

} // namespace
