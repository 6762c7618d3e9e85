// Live sound: SDL2 is opened at run time, only by a run that is to play, so
// that kvnx starts with the C and C++ libraries alone and runs where SDL2
// is not installed. SDL's dummy audio driver stands in for a sound card.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>

#include "platform/host/kvnx_run.h"
#include "tests/support/shell_run.h"

namespace {

// Checks when a run gets live sound and what it is told when it gets none. The first two tests
// hand the opening functions the name of a library that does not exist, so they need no SDL2. The
// WithSdl2 tests need the real library and are skipped elsewhere; one plays through it and one
// watches what the binary loads. The last test reads the binary's own list of needed libraries.
constexpr const char *absent_library = "libkvnx-absent-audio.so.0";

bool sdl2_installed() {
  void *library = dlopen(sdl2_library, RTLD_LAZY | RTLD_LOCAL);
  if (library)
    dlclose(library);
  return library != nullptr;
}

HostOutputs sound_outputs(SoundSetting sound, bool asked) {
  HostOutputs outputs;
  outputs.sound = sound;
  outputs.sound_asked = asked;
  return outputs;
}

TEST(LiveSound, AMissingLibraryLeavesTheRunSilentAndSaysWhat) {
  LiveSound live = open_live_sound(absent_library);
  EXPECT_EQ(live.output, nullptr);
  EXPECT_EQ(live.missing, std::string(absent_library) + " is not installed");
}

// Only a run that asked for sound itself hears why there is none.
TEST(LiveSound, TheNoteIsForARunThatAskedForSound) {
  struct Case {
    const char *what;
    HostOutputs outputs;
    bool terminal;
    bool note;
  };
  // Whether sound was asked for decides the note, not the terminal; `off` gives no note even when
  // asked.
  const Case cases[] = {
      {"auto by default in a terminal",
       sound_outputs(SoundSetting::automatic, false), true, false},
      {"auto by default in a pipe",
       sound_outputs(SoundSetting::automatic, false), false, false},
      {"auto asked in a pipe", sound_outputs(SoundSetting::automatic, true),
       false, true},
      {"auto asked in a terminal", sound_outputs(SoundSetting::automatic, true),
       true, true},
      {"off in a terminal", sound_outputs(SoundSetting::off, true), true,
       false},
  };
  for (const Case &c : cases) {
    std::string notice;
    EXPECT_EQ(
        open_wanted_live_sound(c.outputs, c.terminal, notice, absent_library),
        nullptr)
        << c.what;
    EXPECT_EQ(notice, c.note
                          ? std::string("kvnx: KVNX_SOUND=auto: no sound: ") +
                                absent_library + " is not installed"
                          : "")
        << c.what;
  }
}

class WithSdl2 : public ::testing::Test {
protected:
  void SetUp() override {
    if (!sdl2_installed())
      GTEST_SKIP() << sdl2_library << " is not installed: nothing plays";
    // Asking for the absent library is enough to tell: in such a build the reason names the build,
    // not the library.
    if (open_live_sound(absent_library).missing.find("built without") !=
        std::string::npos)
      GTEST_SKIP() << "this build has no live sound";
    // Has to be in place before SDL opens its audio, and stays set for the rest of the process.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
};

TEST_F(WithSdl2, ATerminalRunPlaysTheSpeaker) {
  std::string notice;
  auto sound = open_wanted_live_sound(
      sound_outputs(SoundSetting::automatic, false), true, notice);
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(notice, "");
  // The divisor is 1193182 / 880 = 1355, a tone of about 880 Hz. The times given do not go back:
  // 0, 20'000'000 twice, then 30'000'000. Nothing is asserted afterwards; the calls have to
  // return.
  sound->speaker(0, true, 1193182 / 880);
  sound->ahead_to(20'000'000);
  sound->speaker(20'000'000, false, 0);
  sound->finish(30'000'000);
}

// With LD_DEBUG=files the glibc loader reports the libraries it opens, those from dlopen included.
// KVNX_SOUND is removed from the inherited environment, so `settings` alone decides it.
std::string libraries_loaded_by(const std::string &settings) {
  // The loader's report on standard error; the screen goes nowhere.
  return run_shell("(cd /tmp && env -u KVNX_SOUND KVNX_SCREEN=off "
                   "KVNX_PASS_NS=0 SDL_AUDIODRIVER=dummy LD_DEBUG=files " +
                   settings + " " + KVNX_BINARY + " 2>&1 >/dev/null)")
      .out;
}

TEST_F(WithSdl2, TheBinaryLoadsSdl2OnlyForARunThatPlays) {
  EXPECT_EQ(libraries_loaded_by("").find("libSDL2"), std::string::npos)
      << "a run in a pipe plays nothing";
  EXPECT_EQ(libraries_loaded_by("KVNX_SOUND=off").find("libSDL2"),
            std::string::npos);
  EXPECT_NE(libraries_loaded_by("KVNX_SOUND=auto").find("libSDL2"),
            std::string::npos)
      << "KVNX_SOUND=auto plays also in a pipe";
}

TEST(KvnxStart, NeedsNoAudioLibrary) {
  ShellRun needed = run_shell(std::string("readelf -d ") + KVNX_BINARY);
  if (needed.code != 0)
    GTEST_SKIP() << "readelf cannot read the binary: " << needed.out;
  // Shows that the report lists libraries at all, so that finding no SDL in it means something.
  EXPECT_NE(needed.out.find("(NEEDED)"), std::string::npos);
  EXPECT_EQ(needed.out.find("SDL"), std::string::npos) << needed.out;
}

} // namespace
