// The overlaid SERIE900 packed in place, its writes stopped at every call
// as a kill or a power cut stops them, and made to fail at every call: the
// next run leaves the set either the original or the packed one, never a
// mix, and the command run after that packs it. Both on a volume with hard
// links and permission bits and on one without (as FAT is).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "pack/command/file_writes.h"
#include "pack/command/pack_host.h"
#include "pack/command/pack_journal.h"
#include "tests/support/file_contents.h"
#include "tests/support/report_cases.h"
#include "tests/support/seam_write_fs.h"
#include "tests/support/shell_run.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
// Every name in the folder, hidden ones too, with its bytes.
using Folder = std::map<std::string, Bytes>;

Folder folder_state(const std::string &dir) {
  Folder state;
  for (const auto &entry : fs::directory_iterator(dir))
    state[entry.path().filename().string()] = file_bytes(entry.path());
  return state;
}

std::string names_of(const Folder &folder) {
  std::string names;
  for (const auto &[name, bytes] : folder)
    names += name + " ";
  return names;
}

class InterruptedPack : public ::testing::TestWithParam<bool> {
protected:
  void SetUp() override {
    const fs::path corpus = KVNX_CORPUS_DIR;
    if (!fs::is_directory(corpus))
      GTEST_SKIP() << "no corpus at " << corpus << " (../shared is absent)";
    dir_ = tree_.path("G900");
    for (const auto &entry : fs::directory_iterator(corpus / "G900"))
      original_[entry.path().filename().string()] = file_bytes(entry.path());
    reset();
    result_ = pack_file(dir_ + "/SERIE900.EXE");
    ASSERT_TRUE(result_.ok) << result_.message;
    packed_ = original_;
    for (const PackedFile &file : result_.files) {
      if (!file.changed)
        continue;
      PlannedWrite write;
      write.target = write.original = file.path;
      write.keep_as = with_extension(
          file.path, file.name == result_.files[0].name ? ".EXK" : ".OVK");
      write.bytes = &file.bytes;
      write.read_bytes = file.read.get();
      plan_.push_back(write);
      packed_[fs::path(write.target).filename().string()] = file.bytes;
      packed_[fs::path(write.keep_as).filename().string()] =
          original_[fs::path(write.target).filename().string()];
    }
    ASSERT_EQ(plan_.size(), 6u);
  }

  // The folder as it was before the pack, and nothing else in it.
  void reset() {
    fs::remove_all(dir_);
    for (const auto &[name, bytes] : original_)
      tree_.write("G900/" + name, bytes);
  }

  SeamWriteFs volume() {
    SeamWriteFs seam;
    seam.fat = GetParam();
    return seam;
  }

  // What the next run does first, on the same volume.
  Settlement next_run() {
    SeamWriteFs seam = volume();
    return settle_interrupted(seam, plan_[0].target);
  }

  bool whole(const Folder &state) {
    return state == original_ || state == packed_;
  }

  TempTree tree_;
  std::string dir_;
  Folder original_, packed_;
  PackResult result_;
  std::vector<PlannedWrite> plan_;
};

TEST_P(InterruptedPack, KilledAtEveryCallTheNextRunLeavesOneWholeSet) {
  SeamWriteFs counted = volume();
  ASSERT_EQ(write_packed(plan_, false, counted).outcome, WriteOutcome::written);
  ASSERT_TRUE(folder_state(dir_) == packed_) << names_of(folder_state(dir_));
  size_t finished = 0, undone = 0;
  for (size_t at = 0; at < counted.calls; ++at) {
    reset();
    SeamWriteFs seam = volume();
    seam.kill_at = at;
    std::string last;
    seam.before = [&](const char *call, const std::string &path) {
      last = std::string(call) + " " + path;
    };
    EXPECT_THROW(write_packed(plan_, false, seam), Killed) << at;
    const Settlement settled = next_run();
    const Folder state = folder_state(dir_);
    ASSERT_TRUE(whole(state)) << "killed at call " << at << " (" << last
                              << "): " << settled.message << "\n"
                              << names_of(state);
    finished += settled.how == Settled::finished;
    undone += settled.how == Settled::undone;
    // What the next run says is what it did.
    if (settled.how == Settled::finished) {
      EXPECT_TRUE(state == packed_) << at << ": " << settled.message;
    }
    if (settled.how == Settled::undone) {
      EXPECT_TRUE(state == original_) << at << ": " << settled.message;
    }
    if (GetParam())
      continue;
    // The command itself, run again after the kill: the set ends packed.
    reset();
    seam = volume();
    seam.kill_at = at;
    EXPECT_THROW(write_packed(plan_, false, seam), Killed);
    const ShellRun again =
        run_shell("cd '" + dir_ + "' && " KVNX_PACK_BINARY " SERIE900.EXE");
    EXPECT_EQ(again.code, 0) << at << ": " << again.out;
    EXPECT_TRUE(folder_state(dir_) == packed_)
        << at << ": " << again.out << names_of(folder_state(dir_));
  }
  // Both ways were taken: before the set was complete, and after.
  EXPECT_GT(finished, 0u);
  EXPECT_GT(undone, 0u);
}

// The next run killed too, at every call of its settling, after a kill at
// the first temporary file (the set goes back), or at the first, a middle
// or the last move (it stands mixed, and goes forward): the run after that
// still leaves one whole set.
TEST_P(InterruptedPack, ASettlingKilledAnywhereIsSettledByTheRunAfter) {
  SeamWriteFs counted = volume();
  std::vector<size_t> kills;
  counted.before = [&](const char *call, const std::string &path) {
    const std::string name = call;
    if (name == "link" || name == "rename_new" || name == "replace" ||
        (kills.empty() && name == "create_new" &&
         path.find("kvnx-pack-new") != std::string::npos))
      kills.push_back(counted.calls - 1);
  };
  write_packed(plan_, false, counted);
  ASSERT_GT(kills.size(), plan_.size() * 2);
  kills = {kills[0], kills[1], kills[kills.size() / 2], kills.back()};
  const auto killed_at = [&](size_t at) {
    reset();
    SeamWriteFs seam = volume();
    seam.kill_at = at;
    EXPECT_THROW(write_packed(plan_, false, seam), Killed) << at;
  };
  size_t settlings = 0;
  for (size_t at : kills) {
    killed_at(at);
    SeamWriteFs settling = volume();
    settle_interrupted(settling, plan_[0].target);
    for (size_t call = 0; call < settling.calls; ++call, ++settlings) {
      killed_at(at);
      SeamWriteFs seam = volume();
      seam.kill_at = call;
      EXPECT_THROW(settle_interrupted(seam, plan_[0].target), Killed);
      const Settlement settled = next_run();
      const Folder state = folder_state(dir_);
      ASSERT_TRUE(whole(state))
          << "killed at call " << at << ", then at call " << call
          << " of the settling: " << settled.message << "\n"
          << names_of(state);
    }
  }
  EXPECT_GT(settlings, kills.size());
}

TEST_P(InterruptedPack, AFailureAtAnyCallSaysWhatStandsOnTheDisk) {
  SeamWriteFs counted = volume();
  write_packed(plan_, false, counted);
  for (size_t at = 0; at < counted.calls; ++at) {
    reset();
    SeamWriteFs seam = volume();
    seam.fail_at = at;
    const WriteResult result = write_packed(plan_, false, seam);
    const Folder state = folder_state(dir_);
    const bool unchanged =
        result.message.find("nothing was changed") != std::string::npos;
    switch (result.outcome) {
    case WriteOutcome::written:
      // A journal that could not be removed is said, and the next run
      // removes it.
      if (state != packed_) {
        EXPECT_EQ(result.notes.size(), 1u) << at;
        next_run();
      }
      EXPECT_TRUE(folder_state(dir_) == packed_)
          << at << ": " << names_of(folder_state(dir_));
      break;
    case WriteOutcome::refused:
      // No name stands in the way and no file changes: a failed call is
      // never told as a refusal ("already exists", "changed").
      ADD_FAILURE() << at << ": " << result.reason << ": " << result.message;
      break;
    case WriteOutcome::failed:
      EXPECT_TRUE(unchanged) << at << ": " << result.message;
      EXPECT_TRUE(state == original_) << at << ": " << result.message << "\n"
                                      << names_of(state);
      break;
    case WriteOutcome::unfinished:
      EXPECT_FALSE(unchanged) << at << ": " << result.message;
      EXPECT_NE(result.message.find("the next kvnx-pack"), std::string::npos)
          << result.message;
      next_run();
      EXPECT_TRUE(whole(folder_state(dir_))) << at << ": " << result.message;
      break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Volumes, InterruptedPack, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                           return info.param ? "WithoutLinksOrModes" : "Posix";
                         });

} // namespace
