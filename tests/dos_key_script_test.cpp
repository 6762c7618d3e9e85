// KEYSHOT.COM's script reader (tests/dos/key_script.h), compiled
// for the host: the steps and their BIOS key words, the settings, and the
// line and reason of each script it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/dos/key_script.h"

namespace {

// The length is passed as 16 bits, so a test text must stay below 65536 bytes or only its
// remainder would be counted.
ScriptError parse(const std::string &text, KeyScript &script) {
  return parse_key_script(text.data(), static_cast<uint16_t>(text.size()),
                          script);
}

// Step n's keys run from first_key[n] up to, not including, first_key[n + 1], so the last step
// also needs the entry after it.
std::vector<uint16_t> step_keys(const KeyScript &script, uint8_t step) {
  return std::vector<uint16_t>(script.keys + script.first_key[step],
                               script.keys + script.first_key[step + 1]);
}

std::string repeated(const std::string &line, int times) {
  std::string lines;
  for (int i = 0; i < times; ++i)
    lines += line;
  return lines;
}

TEST(KeyScript, ReadsStepsOfNamedKeysCharactersAndSettings) {
  KeyScript script;
  const ScriptError error = parse("# SERIE900's start\r\n"
                                  "SETTLE 7\r\n"
                                  "LIMIT 90\r\n"
                                  "\r\n"
                                  "ESC        # leave the settings\r\n"
                                  "\"Ab 1\" ENTER\r\n"
                                  "DOWN F10 ^W ^PGDN\n"
                                  "  S\n",
                                  script);
  // Stops here on a refusal, since the steps read below would mean nothing.
  ASSERT_EQ(error.reason, nullptr) << "line " << error.line;
  EXPECT_EQ(script.settle_ticks, 7);
  EXPECT_EQ(script.limit_ticks, 90);
  ASSERT_EQ(script.steps, 4);
  EXPECT_EQ(step_keys(script, 0), std::vector<uint16_t>{0x011B});
  // Each word has the scan code in its high byte and the character in its low one: 0x1E41 is the A
  // key with 'A' (0x41). ENTER joins the quoted keys because it shares their line.
  EXPECT_EQ(step_keys(script, 1),
            (std::vector<uint16_t>{0x1E41, 0x3062, 0x3920, 0x0231, 0x1C0D}));
  // DOWN and F10 type no character, so their low byte is 0; ^W gives 0x17, which is 'W' (0x57)
  // less 0x40.
  EXPECT_EQ(step_keys(script, 2),
            (std::vector<uint16_t>{0x5000, 0x4400, 0x1117, 0x7600}));
  EXPECT_EQ(step_keys(script, 3), std::vector<uint16_t>{0x1F53});
}

TEST(KeyScript, AnEmptyScriptHasTheDefaultTimesAndNoStep) {
  KeyScript script;
  ASSERT_EQ(parse("# nothing but the start's screen\n", script).reason,
            nullptr);
  EXPECT_EQ(script.steps, 0);
  EXPECT_EQ(script.settle_ticks, 5);
  EXPECT_EQ(script.limit_ticks, 180);
}

TEST(KeyScript, RefusesWhatItCannotPushNamingTheLine) {
  // The long cases sit just past a limit: 16 keys against 15, 61 steps, and 18 lines of 15 keys,
  // 270 in all, where 17 lines (255) still pass.
  const struct {
    std::string text;
    uint16_t line;
    // A std::string, so that the comparison below is of the text and not of pointers.
    std::string reason;
  } refused[] = {
      {"ENTER\nRETURN\n", 2, "not a key name"},
      {"\"open\n", 1, "the quotes are not closed"},
      {"\"caf\xE9\"\n", 1, "a character no key types"},
      {"\"0123456789ABCDEF\"\n", 1,
       "more keys in one step than the BIOS buffer holds (15)"},
      {"SETTLE\n", 1, "a number of ticks from 1 to 9999 should follow"},
      {"\nLIMIT 0\n", 2, "a number of ticks from 1 to 9999 should follow"},
      {"SETTLE 5 6\n", 1, "one number only"},
      {repeated("ENTER\n", 61), 61, "too many steps"},
      {repeated("\"ABCDEFGHIJKLMNO\"\n", 18), 18, "too many keys"},
  };
  for (const auto &c : refused) {
    KeyScript script;
    const ScriptError error = parse(c.text, script);
    // Must stop on null, which cannot be compared with a std::string.
    ASSERT_NE(error.reason, nullptr) << c.text;
    EXPECT_EQ(error.reason, c.reason) << c.text;
    EXPECT_EQ(error.line, c.line) << c.text;
  }
}

} // namespace
