// The kvnx binary over real host files: a host path as argument 1 (links
// and ".." as the host resolves them), names matched without regard to case,
// the read-only rule of the overlay check (which root's own rights must not
// bend), and a FIFO as the target.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/fixtures/clipper_fixture.h"
#include "tests/support/file_contents.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/shell_run.h"

namespace {

namespace fs = std::filesystem;

// Runs `kvnx ARGS` in `cwd` with the text screen, ended after 10 s; `env`
// adds settings ("KVNX_DRIVE_D=...").
ShellRun run_kvnx(const fs::path &cwd, const std::string &args,
                  const std::string &env = "") {
  return run_shell("cd '" + cwd.string() +
                   "' && KVNX_SCREEN=text KVNX_PASS_NS=0 KVNX_SOUND=off " +
                   env + " timeout 10 '" KVNX_BINARY "' " + args);
}

std::vector<uint8_t> program(fixture::Kind kind = fixture::Kind::plain) {
  fixture::Options options;
  options.kind = kind;
  options.table = fixture::modules_table(
      {{fixture::named("MAIN"), fixture::named("INKEY")},
       {fixture::named("MENU"), fixture::named("INKEY")}});
  if (kind != fixture::Kind::plain)
    options.overlay_names = {"PROG1.OVL"};
  return fixture::build(options).bytes;
}

// One module of `count` names, so that a run tells the targets apart.
std::vector<uint8_t> program_of(int count) {
  std::vector<SymbolEntry> names;
  for (int i = 0; i < count; ++i)
    names.push_back(fixture::named("NAME" + std::to_string(i)));
  fixture::Options options;
  options.table = fixture::modules_table({names});
  return fixture::build(options).bytes;
}

class KvnxHostPaths : public ::testing::Test {
protected:
  void SetUp() override { fs::create_directories(dir_ / "apps"); }
  // The scratch folder is removed even where a case took away its rights.
  ScratchDir scratch_{"paths"};
  fs::path dir_ = scratch_.path();
};

TEST_F(KvnxHostPaths, HostPathArgumentAndLetterCase) {
  write_file(dir_ / "apps" / "payroll.exe", program());
  ShellRun ran = run_kvnx(dir_, "apps/payroll.exe /d");
  EXPECT_EQ(ran.code, 0) << ran.out;
  EXPECT_NE(ran.out.find("InFile: PAYROLL.EXE"), std::string::npos) << ran.out;
  // A DOS name in capitals finds the host's lower-case file.
  EXPECT_EQ(run_kvnx(dir_ / "apps", "PAYROLL").code, 0);
  EXPECT_EQ(run_kvnx(dir_ / "apps", "'..\\APPS\\Payroll.Exe'").code, 0);
}

// DOS reads a name that ends in a full stop as one without an extension:
// `NOEXT.` is the file NOEXT, and a host path to NOEXT hands the program
// that name, so that it does not look for NOEXT.EXE instead.
TEST_F(KvnxHostPaths, ANameWithoutExtension) {
  write_file(dir_ / "apps" / "noext", program_of(3));
  write_file(dir_ / "apps" / "NOEXT.EXE", program_of(7));
  for (const char *args : {"NOEXT.", "apps/noext", "./apps/noext /d"}) {
    const fs::path cwd = args[0] == 'N' ? dir_ / "apps" : dir_;
    ShellRun ran = run_kvnx(cwd, args);
    EXPECT_EQ(ran.code, 0) << args << "\n" << ran.out;
    EXPECT_NE(ran.out.find("InFile: NOEXT. "), std::string::npos) << ran.out;
    EXPECT_NE(ran.out.find("Count: 4 "), std::string::npos) << args;
  }
  EXPECT_NE(run_kvnx(dir_ / "apps", "NOEXT").out.find("Count: 8 "),
            std::string::npos);
}

// d/X.EXE holds 7 names, d/real/X.EXE 3 (with the program's own entry,
// counts of 8 and 4): a path that reaches the one through a link must not
// analyse the other.
TEST_F(KvnxHostPaths, LinksAndDotDotNameTheFileTheHostNames) {
  const fs::path d = dir_ / "d";
  fs::create_directories(d / "real" / "sub");
  write_file(d / "real" / "X.EXE", program_of(3));
  write_file(d / "X.EXE", program_of(7));
  fs::create_symlink("real/sub", d / "link");
  fs::create_symlink("real/X.EXE", d / "flink");
  fs::create_symlink("loop2", d / "loop1");
  fs::create_symlink("loop1", d / "loop2");
  const struct {
    std::string args, env;
    int code;
    const char *count; // the symbol count shown, or null
  } cases[] = {
      {"d/link/../X.EXE", "", 0, "Count: 4 "},
      {"d/flink", "", 0, "Count: 4 "},
      {"'/nonexistent/../" + d.string() + "/X.EXE'", "", 255, nullptr},
      {"d/loop1", "", 255, nullptr},
      {"D:X.EXE", "KVNX_DRIVE_D=d/link/..", 0, "Count: 4 "},
  };
  for (const auto &c : cases) {
    ShellRun ran = run_kvnx(dir_, c.args, c.env);
    EXPECT_EQ(ran.code, c.code) << c.args << "\n" << ran.out;
    EXPECT_EQ(ran.out.find("Count: 8 "), std::string::npos) << c.args;
    if (c.count) {
      EXPECT_NE(ran.out.find(c.count), std::string::npos) << c.args;
    }
  }
  EXPECT_EQ(run_kvnx(dir_, "D:X.EXE", "KVNX_DRIVE_D=d/nowhere/..").code, 2);
}

TEST_F(KvnxHostPaths, ReadOnlyOverlayCountsAsMissingAlsoForRoot) {
  write_file(dir_ / "apps" / "PROG.EXE",
             program(fixture::Kind::behind_manager));
  fs::path overlay = dir_ / "apps" / "prog1.ovl";
  write_file(overlay, std::vector<uint8_t>{0});
  EXPECT_EQ(run_kvnx(dir_ / "apps", "PROG").code, 0);
  chmod(overlay.c_str(), 0444);
  ShellRun ran = run_kvnx(dir_ / "apps", "PROG");
  EXPECT_EQ(ran.code, 255) << (geteuid() == 0 ? "as root" : "");
  EXPECT_NE(ran.out.find("PROG1.OVL"), std::string::npos) << ran.out;
}

TEST_F(KvnxHostPaths, FifoTargetOrOverlayFailsAtOnce) {
  ASSERT_EQ(mkfifo((dir_ / "apps" / "PIPE.EXE").c_str(), 0644), 0);
  ShellRun ran = run_kvnx(dir_ / "apps", "PIPE");
  EXPECT_EQ(ran.code, 255) << "124 means it blocked: " << ran.out;
  write_file(dir_ / "apps" / "PROG.EXE",
             program(fixture::Kind::behind_manager));
  ASSERT_EQ(mkfifo((dir_ / "apps" / "PROG1.OVL").c_str(), 0644), 0);
  EXPECT_EQ(run_kvnx(dir_ / "apps", "PROG").code, 255);
}

} // namespace
