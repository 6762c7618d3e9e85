// The corpus programs run side by side in DOSBox with another copy of
// themselves, every screen compared (tests/support/side_by_side.h). Each
// test is one DOSBox session.
//
// The harness is shown to hold on copies: an identical copy shows the same
// screens, and a copy with one visible string altered does not. The packed
// copy that `kvnx-pack -o` writes must show the same screens as its
// original: each plain program, and SERIE900 with its overlays through
// every one of them.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cctype>
#include <iostream>

#include "tests/dos_side_by_side_cases.h"
#include "tests/support/dosbox_session.h"
#include "tests/support/file_contents.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/shell_run.h"

#if !defined(KVNX_DOS_KEYSHOT)
#define KVNX_DOS_KEYSHOT ""
#endif

namespace {

const fs::path corpus_dir = KVNX_CORPUS_DIR;
const fs::path pack_binary = KVNX_PACK_BINARY;

// The bytes with every `text` in them altered: its first letter in the
// other case. Unchanged where the text is not there.
std::vector<uint8_t> with_text_altered(std::vector<uint8_t> bytes,
                                       const std::string &text) {
  const std::string all(bytes.begin(), bytes.end());
  for (size_t at = all.find(text); at != std::string::npos;
       at = all.find(text, at + 1))
    bytes[at] ^= 0x20;
  return bytes;
}

struct PackedCopy {
  DosFiles files;      // the packed program and every overlay beside it
  std::string problem; // why there is none, or nothing
  bool packed = false; // false where there was nothing to pack
};

// kvnx-pack -o on a copy of the program's files: the program it wrote,
// the overlay files it wrote beside it, and the others as they were.
PackedCopy packed_copy(const CorpusRun &run, const DosFiles &original) {
  PackedCopy copy;
  const ScratchDir folder("pack");
  if (folder.path().empty()) {
    copy.problem = "no temporary folder";
    return copy;
  }
  const fs::path work = folder.path(), in = work / "in", out = work / "out";
  fs::create_directories(in);
  fs::create_directories(out);
  for (const auto &[name, bytes] : original)
    write_file(in / name, bytes);
  const std::string &program = run.files.front();
  const ShellRun packing = run_shell("'" + pack_binary.string() + "' -o '" +
                                     (out / program).string() + "' '" +
                                     (in / program).string() + "'");
  if (packing.code != 0)
    copy.problem = "kvnx-pack failed (" + std::to_string(packing.code) +
                   "): " + packing.out;
  copy.files = original;
  copy.packed = fs::exists(out / program);
  for (const auto &entry : fs::directory_iterator(out))
    copy.files[entry.path().filename().string()] = file_bytes(entry.path());
  return copy;
}

class SideBySide : public ::testing::Test {
protected:
  void SetUp() override {
    skip_reason_ = side_by_side_unavailable(KVNX_DOS_KEYSHOT);
    if (skip_reason_.empty() && !fs::is_directory(corpus_dir))
      skip_reason_ = "the real programs are not here: " + corpus_dir.string() +
                     " (../shared is absent)";
  }

  void TearDown() override {
    if (HasFailure() && !session_.work().empty())
      std::cout << "the session's files are kept in " << session_.work()
                << "\n";
    else
      session_.remove();
  }

  // Each run takes some seconds to start and end, and less than a second
  // a step; a hung one is ended after 10 s.
  std::vector<SideBySideOutcome> run(const std::vector<SideBySideCase> &cases) {
    int seconds = 30;
    for (const SideBySideCase &c : cases)
      seconds += 2 * (10 + static_cast<int>(c.script.size()));
    std::vector<SideBySideOutcome> outcomes = session_.run(cases, seconds);
    EXPECT_EQ(session_.status(), 0)
        << "DOSBox failed or timed out; see " << session_.work() / "dosbox.log";
    return outcomes;
  }

  // The original's run reached every screen it should, and saved some.
  void expect_reached(const CorpusRun &run, const SideBySideOutcome &outcome) {
    EXPECT_FALSE(outcome.original.screens.empty())
        << run.name << ": no screen was saved";
    for (const std::string &text : run.reaches)
      EXPECT_TRUE(reached(outcome.original, text))
          << run.name << " did not reach \"" << text << "\"; it ended\n"
          << outcome.original.end;
  }

  void expect_same(const SideBySideCase &c, const SideBySideOutcome &outcome) {
    EXPECT_TRUE(outcome.difference.empty()) << c.name << ":\n"
                                            << outcome.difference;
  }

  std::string skip_reason_;
  SideBySideSession session_{KVNX_DOS_KEYSHOT};
};

TEST_F(SideBySide, CorpusProgramsMatchACopyAndNotAnAlteredOne) {
  if (!skip_reason_.empty())
    GTEST_SKIP() << skip_reason_;
  const std::vector<CorpusRun> runs = first_screens();
  std::vector<SideBySideCase> cases;
  for (const CorpusRun &run : runs) {
    const DosFiles original = program_files(corpus_dir, run);
    DosFiles altered = original;
    std::vector<uint8_t> &holder = altered.at(run.visible_file);
    holder = with_text_altered(holder, run.visible);
    ASSERT_NE(holder, original.at(run.visible_file))
        << run.visible_file << " holds no \"" << run.visible << "\"";
    cases.push_back(side_by_side_case(run, original, original, "a copy"));
    cases.push_back(side_by_side_case(run, original, altered, "altered"));
  }
  const std::vector<SideBySideOutcome> outcomes = run(cases);
  ASSERT_EQ(outcomes.size(), cases.size());
  for (size_t i = 0; i < runs.size(); ++i) {
    const SideBySideOutcome &copy = outcomes[2 * i];
    const SideBySideOutcome &altered = outcomes[2 * i + 1];
    expect_reached(runs[i], copy);
    expect_same(cases[2 * i], copy);
    EXPECT_NE(altered.difference, "")
        << runs[i].name << ": \"" << runs[i].visible
        << "\" altered, yet every screen was the same";
  }
}

// SERIE900's long runs against an identical copy: their scripts reach
// every overlay and the harness sees the same screens twice, so that a
// difference of the packed copy below is the packer's.
TEST_F(SideBySide, Serie900ToursReachEveryOverlay) {
  if (!skip_reason_.empty())
    GTEST_SKIP() << skip_reason_;
  const std::vector<CorpusRun> tours = serie900_tours();
  std::vector<SideBySideCase> cases;
  for (const CorpusRun &tour : tours) {
    const DosFiles original = program_files(corpus_dir, tour);
    cases.push_back(side_by_side_case(tour, original, original, "a copy"));
  }
  const std::vector<SideBySideOutcome> outcomes = run(cases);
  ASSERT_EQ(outcomes.size(), cases.size());
  for (size_t i = 0; i < tours.size(); ++i) {
    expect_reached(tours[i], outcomes[i]);
    expect_same(cases[i], outcomes[i]);
  }
}

TEST_F(SideBySide, PackedProgramsShowTheOriginalsScreens) {
  if (!skip_reason_.empty())
    GTEST_SKIP() << skip_reason_;
  std::vector<CorpusRun> runs = first_screens();
  runs.pop_back(); // SERIE900's first screens are in its tours
  for (const CorpusRun &tour : serie900_tours())
    runs.push_back(tour);
  std::vector<SideBySideCase> cases;
  for (const CorpusRun &run : runs) {
    const DosFiles original = program_files(corpus_dir, run);
    const PackedCopy packed = packed_copy(run, original);
    ASSERT_EQ(packed.problem, "") << run.name;
    if (!packed.packed)
      std::cout << run.name << ": nothing to pack, the original runs twice\n";
    cases.push_back(side_by_side_case(run, original, packed.files, "packed"));
  }
  const std::vector<SideBySideOutcome> outcomes = run(cases);
  ASSERT_EQ(outcomes.size(), cases.size());
  for (size_t i = 0; i < runs.size(); ++i) {
    expect_reached(runs[i], outcomes[i]);
    expect_same(cases[i], outcomes[i]);
  }
}

} // namespace
