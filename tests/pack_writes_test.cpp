// The writes of kvnx-pack: a failure while the files are put in place
// takes back what was done, leaving no file changed and no temporary file
// behind; and the names the originals are kept under.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "pack/command/file_writes.h"
#include "pack/command/pack_journal.h"
#include "tests/support/file_contents.h"
#include "tests/support/report_cases.h"
#include "tests/support/seam_write_fs.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> names_in(const std::string &dir) {
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The second original cannot be given its new name, which shows only once
// the first file is in place: every file is taken back. Where the folder
// then cannot be flushed, a power loss could bring part of the set back,
// so the journal stays, the result says so, and the next run settles it.
TEST(PackWrites, AFailureWhileRenamingTakesBackWhatWasDone) {
  for (const bool unflushed : {false, true}) {
    TempTree tree;
    tree.write("PROG.EXE", std::string("original program"));
    tree.write("PROG.OVL", std::string("original overlay"));
    const std::vector<uint8_t> program(5, 'P'), overlay(5, 'O');
    const std::vector<PlannedWrite> plan = {
        {tree.path("PROG.EXE"), tree.path("PROG.EXK"), tree.path("PROG.EXE"),
         &program},
        {tree.path("PROG.OVL"), tree.path("PROG.OVK"), tree.path("PROG.OVL"),
         &overlay}};
    SeamWriteFs seam;
    bool failed = false;
    seam.before = [&](const char *call, const std::string &path) {
      const bool fails =
          std::string(call) == "link"
              ? path == tree.path("PROG.OVL")
              : unflushed && failed && std::string(call) == "flush_folder";
      failed = failed || fails;
      if (fails)
        seam.fail_at = seam.calls - 1;
    };
    const WriteResult result = write_packed(plan, false, seam);
    EXPECT_EQ(file_text(tree.path("PROG.EXE")), "original program");
    EXPECT_EQ(file_text(tree.path("PROG.OVL")), "original overlay");
    if (!unflushed) {
      EXPECT_EQ(result.outcome, WriteOutcome::failed);
      EXPECT_NE(result.message.find("nothing was changed"), std::string::npos)
          << result.message;
      EXPECT_EQ(names_in(tree.root()),
                (std::vector<std::string>{"PROG.EXE", "PROG.OVL"}));
      continue;
    }
    EXPECT_EQ(result.outcome, WriteOutcome::unfinished) << result.message;
    EXPECT_NE(result.message.find("every file was taken back, but cannot "
                                  "flush the folder"),
              std::string::npos)
        << result.message;
    EXPECT_EQ(names_in(tree.root()),
              (std::vector<std::string>{".PROG.EXE.kvnx-pack", "PROG.EXE",
                                        "PROG.OVL"}));
    EXPECT_EQ(settle_interrupted(host_write_fs(), tree.path("PROG.EXE")).how,
              Settled::undone);
    EXPECT_EQ(names_in(tree.root()),
              (std::vector<std::string>{"PROG.EXE", "PROG.OVL"}));
  }
}

TEST(PackWrites, AnExistingNameIsRefusedBeforeAnythingIsWritten) {
  TempTree tree;
  tree.write("PROG.EXE", std::string("original"));
  tree.write("OUT.EXE", std::string("someone's"));
  const std::vector<uint8_t> packed(5, 'P');
  const WriteResult result = write_packed(
      {{tree.path("OUT.EXE"), "", tree.path("PROG.EXE"), &packed}}, false);
  EXPECT_EQ(result.outcome, WriteOutcome::refused);
  EXPECT_EQ(file_text(tree.path("OUT.EXE")), "someone's");
  EXPECT_EQ(names_in(tree.root()),
            (std::vector<std::string>{"OUT.EXE", "PROG.EXE"}));
}

// Another program rewrites the original after it was read, before the
// packed file takes its place: refused, and the rewritten file stays.
TEST(PackWrites, AnOriginalChangedSinceItWasReadIsRefused) {
  TempTree tree;
  tree.write("PROG.EXE", std::string("original program"));
  const std::vector<uint8_t> read = file_bytes(tree.path("PROG.EXE"));
  const std::vector<uint8_t> packed(5, 'P');
  const PlannedWrite write{tree.path("PROG.EXE"), tree.path("PROG.EXK"),
                           tree.path("PROG.EXE"), &packed, &read};
  SeamWriteFs seam;
  seam.before = [&](const char *call, const std::string &path) {
    if (std::string(call) == "create_new" &&
        path == tree.path(".PROG.EXE.kvnx-pack-new"))
      tree.write("PROG.EXE", std::string("rewritten meanwhile"));
  };
  WriteResult result = write_packed({write}, false, seam);
  EXPECT_EQ(result.outcome, WriteOutcome::refused);
  EXPECT_EQ(result.reason, "changed");
  EXPECT_EQ(names_in(tree.root()), (std::vector<std::string>{"PROG.EXE"}));
  EXPECT_EQ(file_text(tree.path("PROG.EXE")), "rewritten meanwhile");
  // Changed already when the writes begin.
  result = write_packed({write}, false);
  EXPECT_EQ(result.reason, "changed") << result.message;
  EXPECT_EQ(names_in(tree.root()), (std::vector<std::string>{"PROG.EXE"}));
}

// The second original is rewritten with as many bytes after the last look
// at it and before its move: the run tells it by its bytes, replaces
// nothing of it and takes the first file back.
TEST(PackWrites, AnOriginalRewrittenDuringTheMovesIsNotReplaced) {
  TempTree tree;
  tree.write("PROG.EXE", std::string("original program"));
  tree.write("PROG.OVL", std::string("original overlay"));
  const std::vector<uint8_t> program(5, 'P'), overlay(5, 'O');
  SeamWriteFs seam;
  int overlay_reads = 0;
  seam.before = [&](const char *call, const std::string &path) {
    if (std::string(call) == "read_all" && path == tree.path("PROG.OVL") &&
        ++overlay_reads == 2)
      tree.write("PROG.OVL", std::string("another  overlay"));
  };
  const WriteResult result =
      write_packed({{tree.path("PROG.EXE"), tree.path("PROG.EXK"),
                     tree.path("PROG.EXE"), &program},
                    {tree.path("PROG.OVL"), tree.path("PROG.OVK"),
                     tree.path("PROG.OVL"), &overlay}},
                   false, seam);
  EXPECT_EQ(result.outcome, WriteOutcome::failed) << result.message;
  EXPECT_NE(result.message.find("holds neither the original nor the packed"),
            std::string::npos)
      << result.message;
  EXPECT_EQ(file_text(tree.path("PROG.EXE")), "original program");
  EXPECT_EQ(file_text(tree.path("PROG.OVL")), "another  overlay");
  EXPECT_EQ(names_in(tree.root()),
            (std::vector<std::string>{"PROG.EXE", "PROG.OVL"}));
}

// The output's name is taken by another program between the look and the
// move: the refusal it would have been, and the other's file stays.
TEST(PackWrites, AnOutputTakenDuringTheMovesIsRefused) {
  TempTree tree;
  tree.write("PROG.EXE", std::string("original program"));
  const std::vector<uint8_t> packed(5, 'P');
  SeamWriteFs seam;
  seam.before = [&](const char *call, const std::string &) {
    if (std::string(call) == "create_new" &&
        !std::filesystem::exists(tree.path("OUT.EXE")) &&
        std::filesystem::exists(tree.path(".OUT.EXE.kvnx-pack")))
      tree.write("OUT.EXE", std::string("someone's"));
  };
  const WriteResult result =
      write_packed({{tree.path("OUT.EXE"), "", tree.path("PROG.EXE"), &packed}},
                   false, seam);
  EXPECT_EQ(result.outcome, WriteOutcome::refused) << result.message;
  EXPECT_EQ(result.reason, "output_exists");
  EXPECT_EQ(file_text(tree.path("OUT.EXE")), "someone's");
  EXPECT_EQ(names_in(tree.root()),
            (std::vector<std::string>{"OUT.EXE", "PROG.EXE"}));
}

// The packed file keeps the original's owner and group, then its mode;
// where the owner cannot be kept, no set-user-ID bit goes to a file of
// another owner, and that is said.
TEST(PackWrites, OwnerGroupAndModeAreKeptOrTheSetIdBitsDropped) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "only root gives a file another owner";
  TempTree tree;
  for (bool owner_kept : {true, false}) {
    tree.write("PROG.EXE", std::string("original program"));
    ASSERT_EQ(::chown(tree.path("PROG.EXE").c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(tree.path("PROG.EXE").c_str(), 04755), 0);
    const std::vector<uint8_t> packed(5, 'P');
    SeamWriteFs seam;
    seam.owner_error = owner_kept ? 0 : EPERM;
    const WriteResult result =
        write_packed({{tree.path("PROG.EXE"), tree.path("PROG.EXK"),
                       tree.path("PROG.EXE"), &packed}},
                     false, seam);
    ASSERT_EQ(result.outcome, WriteOutcome::written) << result.message;
    struct stat status {};
    ::stat(tree.path("PROG.EXE").c_str(), &status);
    EXPECT_EQ(status.st_mode & 07777, owner_kept ? 04755u : 0755u);
    EXPECT_EQ(result.notes.size(), owner_kept ? 0u : 1u);
    if (owner_kept) {
      EXPECT_EQ(status.st_uid, 65534u);
    }
    std::filesystem::remove(tree.path("PROG.EXK"));
  }
}

// A volume without hard links, owners or permission bits (FAT): the
// original is moved to its new name, and the packed file takes its own.
TEST(PackWrites, AVolumeWithoutLinksOrModesIsPackedAllTheSame) {
  TempTree tree;
  tree.write("TM.EXE", std::string("original program"));
  const std::vector<uint8_t> packed(5, 'P');
  SeamWriteFs seam;
  seam.fat = true;
  const WriteResult result =
      write_packed({{tree.path("TM.EXE"), tree.path("TM.EXK"),
                     tree.path("TM.EXE"), &packed}},
                   true, seam);
  EXPECT_EQ(result.outcome, WriteOutcome::written) << result.message;
  EXPECT_EQ(file_text(tree.path("TM.EXK")), "original program");
  EXPECT_EQ(file_text(tree.path("TM.EXE")), "PPPPP");
  EXPECT_EQ(names_in(tree.root()),
            (std::vector<std::string>{"TM.EXE", "TM.EXK"}));
}

TEST(PackWrites, TheOriginalsNewExtension) {
  const std::pair<const char *, const char *> cases[] = {
      {"SERIE900.EXE", "SERIE900.EXK"},
      {"dir/prog.exe", "dir/prog.exk"},
      {"PROG", "PROG.EXK"},
      {"a.b/PROG", "a.b/PROG.EXK"},
      {"Prog.Exe", "Prog.EXK"},
      {".hidden", ".hidden.EXK"},
  };
  for (const auto &[path, kept] : cases)
    EXPECT_EQ(with_extension(path, ".EXK"), kept) << path;
}

} // namespace
