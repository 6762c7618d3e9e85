// Host paths resolved as the host's open() resolves them, by the real file
// system and by the in-memory files of the tests, which must agree: links
// followed, ".." taken after a link, a missing directory a missing file.
// Then what the command line and KVNX_DRIVE_x make of such paths.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/host/posix_files.h"
#include "tests/fixtures/clipper_fixture.h"
#include "tests/support/file_contents.h"
#include "tests/support/pc_setup.h"
#include "tests/support/safety_checked_run.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// The same small tree under `root`, on the host or in memory:
//   real/sub/  real/X.EXE  X.EXE  link -> real/sub  flink -> real/X.EXE
//   loop1 -> loop2 -> loop1  up -> ROOT/real (absolute)
struct Tree {
  virtual ~Tree() = default;
  virtual void dir(const std::string &path) = 0;
  virtual void file(const std::string &path) = 0;
  virtual void link(const std::string &path, const std::string &target) = 0;

  void build(const std::string &root) {
    dir(root + "/real/sub");
    file(root + "/real/X.EXE");
    file(root + "/X.EXE");
    link(root + "/link", "real/sub");
    link(root + "/flink", "real/X.EXE");
    link(root + "/loop1", "loop2");
    link(root + "/loop2", "loop1");
    link(root + "/up", root + "/real");
  }
};

struct MemoryTree final : Tree {
  MemoryFiles files;
  void dir(const std::string &path) override { files.add_dir(path); }
  void file(const std::string &path) override { files.add(path, "MZ"); }
  void link(const std::string &path, const std::string &target) override {
    files.add_link(path, target);
  }
};

struct HostTree final : Tree {
  void dir(const std::string &path) override { fs::create_directories(path); }
  void file(const std::string &path) override {
    write_file(path, std::string("MZ"));
  }
  void link(const std::string &path, const std::string &target) override {
    fs::create_symlink(target, path);
  }
};

struct PathCase {
  const char *path; // under the tree's root
  const char *real; // under the root; null when it names nothing
};

const PathCase path_cases[] = {
    {"/link/../X.EXE", "/real/X.EXE"}, // ".." after the link's target
    {"/link/../../X.EXE", "/X.EXE"},
    {"/up/../X.EXE", "/X.EXE"}, // an absolute link
    {"/missing/../X.EXE", nullptr},
    {"/flink", "/real/X.EXE"}, // a link to a file: the file's own name
    {"/loop1", nullptr},
    {"/loop1/../X.EXE", nullptr},
    {"/X.EXE/", nullptr}, // a file is no directory
    {"/X.EXE/..", nullptr},
    {"/link/", "/real/sub"},
    {"/./real//X.EXE", "/real/X.EXE"},
};

void expect_cases(HostFiles &files, const std::string &root) {
  for (const PathCase &c : path_cases) {
    std::optional<std::string> real = files.real_path(root + c.path);
    if (c.real)
      EXPECT_EQ(real.value_or("(none)"), root + c.real) << c.path;
    else
      EXPECT_FALSE(real) << c.path << " -> " << *real;
  }
}

TEST(HostRealPaths, TheHostAndTheMemoryFilesResolveAlike) {
  MemoryTree memory;
  memory.build("/t");
  expect_cases(memory.files, "/t");
  EXPECT_EQ(memory.files.real_path("/"), "/");
  EXPECT_FALSE(memory.files.real_path("t/X.EXE")) << "absolute paths only";
  EXPECT_EQ(memory.files.kind("/t/link/../X.EXE"), HostFileKind::regular);
  EXPECT_NE(memory.files.open_read("/t/flink"), nullptr);

  const ScratchDir scratch("real_paths");
  const fs::path root = scratch.path();
  HostTree host;
  host.build(root.string());
  PosixFiles files;
  expect_cases(files, root.string());
  EXPECT_FALSE(files.real_path(root.string() + "/X.EXE" + '\0' + "/.."))
      << "a NUL ends no host path early";
}

struct CommandCase {
  std::string arg;
  std::string tail;      // what the program sees
  std::string start_dir; // C:'s current directory
};

TEST(HostRealPaths, ArgumentOneAndDrivesNameWhatTheHostNames) {
  const CommandCase cases[] = {
      {"link/../X.EXE", "X.EXE", "/t/real"},
      {"flink", "flink", "/t"}, // no '/': a DOS name
      {"./flink", "X.EXE", "/t/real"},
      {"/missing/../t/X.EXE", "/missing/../t/X.EXE", "/t"},
      {"./loop1", "./loop1", "/t"},
  };
  for (const CommandCase &c : cases) {
    MemoryTree tree;
    tree.build("/t");
    PcSetup setup = quiet_setup({c.arg, "/d"});
    setup.cwd = "/t";
    PreparedRun run;
    EXPECT_FALSE(prepare_run(command_of(setup), tree.files, run)) << c.arg;
    EXPECT_EQ(run.tail, c.tail + " /d") << c.arg;
    EXPECT_EQ(run.start_dir, c.start_dir) << c.arg;
  }

  MemoryTree tree;
  tree.build("/t");
  PcSetup setup = quiet_setup({}, {{"KVNX_DRIVE_D", "link/.."}});
  setup.cwd = "/t";
  PreparedRun run;
  EXPECT_FALSE(prepare_run(command_of(setup), tree.files, run));
  EXPECT_EQ(run.settings.drives['D' - 'A'], "/t/real");
  setup.env["KVNX_DRIVE_D"] = "missing/..";
  EXPECT_EQ(prepare_run(command_of(setup), tree.files, run),
            "KVNX_DRIVE_D: not a directory: \"/t/missing/..\"");
}

std::vector<uint8_t> small_program() {
  fixture::Options options;
  options.table = fixture::modules_table({{fixture::named("MAIN")}});
  return fixture::build(options).bytes;
}

struct LongArgumentCase {
  std::string arg;       // the one argument, run from /work
  const char *tail;      // what the program sees; null when it is refused
  const char *start_dir; // C:'s current directory of a run that goes on
};

std::string joined(const std::vector<std::string> &faults) {
  std::string text;
  for (const std::string &fault : faults)
    text += fault + "; ";
  return text;
}

// Arguments of more than 126 bytes that end in a path to the program. The
// host's own resolution tells whether such an argument names a file: then
// the program sees that file's name alone and runs; else the argument is
// the tail, too long, and the run is refused. Taken as text, with ".."
// dropped before any directory is looked at, every refused case here
// names /work/PROG.EXE and runs, and the link cases name other files.
TEST(HostRealPaths, ALongArgumentRunsOnlyWhereTheHostNamesAFileByIt) {
  std::string pad; // 120 bytes that name the directory they stand in
  for (int i = 0; i < 60; ++i)
    pad += "./";
  const std::string nul(1, '\0');
  const LongArgumentCase cases[] = {
      // A missing directory, its name of any bytes, then "..".
      {"/P\\O\xff" + nul + "M/" + pad + "../work/PROG.EXE", nullptr, nullptr},
      // Full stops and backslashes make names on the host, not "." or "..".
      {"/....\\./" + pad + "\\.\\.G/../../work/PROG.EXE", nullptr, nullptr},
      {"/work/..PROG.EXE/" + pad + "../../work/PROG.EXE", nullptr, nullptr},
      // A file is no directory, even with ".." after it.
      {"/work/PROG.EXE/" + pad + "../PROG.EXE", nullptr, nullptr},
      // ".." after a link climbs from the link's target.
      {"/work/link/" + pad + "../PROG.EXE", nullptr, nullptr},
      {"/work/link/" + pad + "../OTHER.EXE", "OTHER.EXE", "/work/real"},
      {"/work/up/" + pad + "../../PROG.EXE", "PROG.EXE", "/work"},
      // ".." at the root stays there; "./" and "//" change nothing.
      {"/" + pad + "../../work//PROG.EXE", "PROG.EXE", "/work"},
      {pad + "PROG.EXE", "PROG.EXE", "/work"},
  };
  for (const LongArgumentCase &c : cases) {
    PcSetup setup = quiet_setup({c.arg});
    setup.files.add("/work/PROG.EXE", small_program())
        .add("/work/real/OTHER.EXE", small_program())
        .add_dir("/work/real/sub")
        .add_link("/work/link", "real/sub")
        .add_link("/work/up", "/work/real/sub");
    PreparedRun prepared;
    const std::optional<std::string> refusal =
        prepare_run(command_of(setup), setup.files, prepared);
    if (c.tail) {
      EXPECT_FALSE(refusal) << c.arg;
      EXPECT_EQ(prepared.tail, c.tail) << c.arg;
      EXPECT_EQ(prepared.start_dir, c.start_dir) << c.arg;
    } else {
      EXPECT_EQ(refusal.value_or("(run)"),
                "the command line is longer than 126 bytes")
          << c.arg;
    }
    const CheckedRun run = checked_run(std::move(setup), "");
    EXPECT_EQ(joined(run.faults), "") << c.arg;
    EXPECT_EQ(run.exit_code, c.tail ? 0 : refused_run_exit_code) << c.arg;
    // The command tail's own checks, over a tree of the program alone.
    const auto *bytes = reinterpret_cast<const uint8_t *>(c.arg.data());
    EXPECT_EQ(joined(faults_of_command_tail(bytes, c.arg.size())), "") << c.arg;
  }
}

} // namespace
