// kvnx-pack on a FAT volume, which has neither hard links nor permission
// bits nor owners: a FAT image made with mkfs.fat and mounted with
// fusefat, the programs packed in place there as anywhere else. Skips,
// saying why, where the tools or /dev/fuse are missing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "tests/support/file_contents.h"
#include "tests/support/report_cases.h"
#include "tests/support/shell_run.h"

namespace {

namespace fs = std::filesystem;

class FatVolume : public ::testing::Test {
protected:
  void SetUp() override {
    corpus_ = KVNX_CORPUS_DIR;
    if (!fs::is_directory(corpus_))
      GTEST_SKIP() << "no corpus at " << corpus_ << " (../shared is absent)";
    for (const char *tool : {"mkfs.fat", "fusefat", "fusermount"})
      if (!have_tool(tool))
        GTEST_SKIP() << tool << " is not installed";
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
      GTEST_SKIP() << "no /dev/fuse to mount a FAT image with";
    mount_ = tree_.path("mnt");
    fs::create_directories(mount_);
    const ShellRun made =
        run_shell("mkfs.fat -C '" + tree_.path("fat.img") +
                  "' 4096 >/dev/null && " + "fusefat -o rw+ '" +
                  tree_.path("fat.img") + "' '" + mount_ + "' >/dev/null");
    if (made.code != 0)
      GTEST_SKIP() << "cannot mount a FAT image: " << made.out;
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_)
      run_shell("fusermount -u '" + mount_ + "'");
  }

  void copy(const fs::path &from) {
    tree_.write("mnt/" + from.filename().string(), file_bytes(from));
  }
  ShellRun pack(const std::string &args) {
    return run_shell("cd '" + mount_ + "' && " KVNX_PACK_BINARY " " + args);
  }

  fs::path corpus_;
  TempTree tree_;
  std::string mount_;
  bool mounted_ = false;
};

TEST_F(FatVolume, PacksInPlaceKeepingTheOriginals) {
  copy(corpus_ / "TM.EXE");
  for (const auto &entry : fs::directory_iterator(corpus_ / "G900"))
    copy(entry.path());
  const std::vector<uint8_t> tm = file_bytes(corpus_ / "TM.EXE");
  ShellRun run = pack("--keep-time TM.EXE");
  EXPECT_EQ(run.code, 0) << run.out;
  EXPECT_EQ(file_bytes(mount_ + "/TM.EXK"), tm);
  EXPECT_EQ(file_bytes(mount_ + "/TM.EXE").size(), tm.size() - 16);
  run = pack("SERIE900.EXE");
  EXPECT_EQ(run.code, 0) << run.out;
  EXPECT_EQ(file_bytes(mount_ + "/SERIE900.EXE").size(), 253520u);
  EXPECT_EQ(file_bytes(mount_ + "/G91RELA.OVK"),
            file_bytes(corpus_ / "G900/G91RELA.OVL"));
  // No journal or temporary file is left.
  for (const auto &entry : fs::directory_iterator(mount_))
    EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
  // Packed once, nothing more to pack.
  run = pack("SERIE900.EXE");
  EXPECT_EQ(run.out, "SERIE900.EXE: 561 entries, nothing to pack\n");
}

} // namespace
