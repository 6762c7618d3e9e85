// Host paths resolved as the host's open() resolves them, by the real file
// system and by the in-memory files of the tests, which must agree: links
// followed, ".." taken after a link, a missing directory a missing file.
// Then what the command line and KVNX_DRIVE_x make of such paths.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/host/posix_files.h"
#include "tests/support/file_contents.h"
#include "tests/support/pc_setup.h"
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

} // namespace
