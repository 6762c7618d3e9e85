// The speaker of whole runs, measured in the WAV file that KVNX_SOUND
// names: the tones are found by their zero crossings alone, then their
// pitches and lengths are held against the program's tune.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/fixtures/clipper_fixture.h"
#include "tests/support/pc_run.h"

namespace {

constexpr double sample_rate = 44100;
constexpr double pass_ns = 10000;

struct Tone {
  double hz;
  double seconds;
};

std::vector<int16_t> samples_of(const std::vector<uint8_t> &wav) {
  std::vector<int16_t> samples;
  for (size_t i = 44; i + 1 < wav.size(); i += 2)
    samples.push_back(int16_t(wav[i] | wav[i + 1] << 8));
  return samples;
}

// Sound is where the samples are not 0. Within it, a tone is a stretch of
// like half periods: the length between crossings jumps at each new note.
std::vector<Tone> tones_in(const std::vector<int16_t> &samples) {
  std::vector<Tone> tones;
  size_t i = 0;
  while (i < samples.size()) {
    if (samples[i] == 0) {
      ++i;
      continue;
    }
    // `start` and the end bound the tone's length; its pitch is taken
    // from whole half periods, from `first` to the last crossing.
    size_t start = i, first = i, last_crossing = i;
    int half_periods = 0;
    double mean = 0;
    auto close = [&](size_t end) {
      if (half_periods > 0)
        tones.push_back(
            {half_periods / 2.0 * sample_rate / double(last_crossing - first),
             double(end - start) / sample_rate});
    };
    for (++i; i < samples.size() && samples[i] != 0; ++i) {
      if ((samples[i] > 0) == (samples[i - 1] > 0))
        continue;
      double length = double(i - last_crossing);
      if (half_periods >= 4 && std::fabs(length - mean) > 0.25 * mean) {
        // A new note began inside this half period: its length belongs
        // to neither note.
        close(last_crossing);
        start = last_crossing, first = i, half_periods = 0, mean = 0;
      } else {
        mean = (mean * half_periods + length) / (half_periods + 1);
        ++half_periods;
      }
      last_crossing = i;
    }
    close(i);
  }
  return tones;
}

PcRun wav_run(std::vector<std::string> args, MemoryFiles files) {
  PcSetup setup;
  setup.args = std::move(args);
  setup.files = std::move(files);
  setup.env = {{"KVNX_SOUND", "run.wav"}, {"KVNX_PASS_NS", "10000"}};
  return run_program(std::move(setup));
}

TEST(SoundWav, CompletedRunPlaysTheEndToneAndTheFourNoteTune) {
  fixture::Options options;
  options.table = fixture::modules_table(
      {{fixture::named("MAIN"), fixture::named("INKEY")},
       {fixture::named("MENU"), fixture::named("INKEY")}});
  MemoryFiles files;
  files.add("/work/DEMO.EXE", fixture::build(options).bytes);
  PcRun run = wav_run({"DEMO"}, std::move(files));
  ASSERT_EQ(run.exit_code, 0) << run.stderr_text;
  std::vector<Tone> tones = tones_in(samples_of(run.wav));
  const double hz[] = {1778, 3562, 2445, 3562, 2445};
  const double passes[] = {8192, 12288, 12288, 12288, 12288};
  ASSERT_EQ(tones.size(), 5u);
  for (size_t t = 0; t < 5; ++t) {
    SCOPED_TRACE(t);
    EXPECT_NEAR(tones[t].hz, hz[t], hz[t] * 0.01);
    EXPECT_NEAR(tones[t].seconds, passes[t] * pass_ns / 1e9,
                passes[t] * pass_ns / 1e9 * 0.01);
  }
}

TEST(SoundWav, ErrorRunPlaysOneLowTone) {
  PcRun run = wav_run({"MISSING"}, MemoryFiles{});
  ASSERT_EQ(run.exit_code, 255);
  std::vector<Tone> tones = tones_in(samples_of(run.wav));
  ASSERT_EQ(tones.size(), 1u);
  EXPECT_NEAR(tones[0].hz, 222, 2.22);
  EXPECT_NEAR(tones[0].seconds, 45056 * pass_ns / 1e9, 0.0045);
}

} // namespace
