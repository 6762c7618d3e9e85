// The writes of kvnx-pack: a failure while the files are put in place
// takes back what was done, leaving no file changed and no temporary file
// behind; and the names the originals are kept under.
#include <gtest/gtest.h>

#include <filesystem>

#include "pack/file_writes.h"
#include "tests/support/file_contents.h"
#include "tests/support/report_cases.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> names_in(const std::string &dir) {
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(PackWrites, AFailureWhileRenamingTakesBackWhatWasDone) {
  TempTree tree;
  tree.write("PROG.EXE", std::string("original program"));
  tree.write("PROG.OVL", std::string("original overlay"));
  const std::vector<uint8_t> program(5, 'P'), overlay(5, 'O');
  // The second original cannot be kept where it is asked to go, which
  // shows only once the first file is in place.
  const std::vector<PlannedWrite> plan = {
      {tree.path("PROG.EXE"), tree.path("PROG.EXK"), tree.path("PROG.EXE"),
       &program},
      {tree.path("PROG.OVL"), tree.path("gone/PROG.OVK"), tree.path("PROG.OVL"),
       &overlay}};
  const WriteResult result = write_packed(plan, false);
  EXPECT_EQ(result.outcome, WriteOutcome::failed);
  EXPECT_NE(result.message.find("nothing was changed"), std::string::npos)
      << result.message;
  EXPECT_EQ(names_in(tree.root()),
            (std::vector<std::string>{"PROG.EXE", "PROG.OVL"}));
  EXPECT_EQ(file_text(tree.path("PROG.EXE")), "original program");
  EXPECT_EQ(file_text(tree.path("PROG.OVL")), "original overlay");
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
