// What `cmake --install` and the Debian package put on a machine: exactly
// the listed files, an installed kvnx that runs from any directory, manual
// pages that man shows without warnings, a package that declares what it
// needs and installs and removes cleanly.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tests/support/shell_run.h"

namespace {

namespace fs = std::filesystem;

#ifdef KVNX_DOS_COM
constexpr bool dos_build = true;
#else
constexpr bool dos_build = false;
#endif

struct InstalledFile {
  const char *path; // under the installation prefix
  bool installed = true;
};

// Every file the install rules put under the prefix. A file that joins the
// installation is one more line here.
const InstalledFile installed_files[] = {
    {"bin/kvnx"},
    {"bin/kvnx-pack"},
    {"bin/kvnx-report"},
    {"share/man/man1/kvnx.1"},
    {"share/man/man1/kvnx-pack.1"},
    {"share/man/man1/kvnx-report.1"},
    {"share/doc/korvanex/README.md"},
    {"share/doc/korvanex/LICENSE"},
    {"share/kvnx/KVNX.COM", dos_build},
};

std::vector<std::string> expected_files() {
  std::vector<std::string> paths;
  for (const InstalledFile &file : installed_files)
    if (file.installed)
      paths.push_back(file.path);
  std::sort(paths.begin(), paths.end());
  return paths;
}

bool is_manual_page(const std::string &path) {
  return path.rfind("share/man/", 0) == 0;
}

// The name in the Debian package: under /usr, manual pages compressed, the
// licence as the copyright file.
std::string packaged_name(const std::string &path) {
  if (path == "share/doc/korvanex/LICENSE")
    return "usr/share/doc/korvanex/copyright";
  return "usr/" + path + (is_manual_page(path) ? ".gz" : "");
}

// The regular files under `root`, relative to it, sorted.
std::vector<std::string> files_under(const fs::path &root) {
  std::vector<std::string> paths;
  for (const fs::directory_entry &entry :
       fs::recursive_directory_iterator(root))
    if (!entry.is_directory())
      paths.push_back(fs::relative(entry.path(), root).string());
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::string quoted(const fs::path &path) { return "'" + path.string() + "'"; }

class Installation : public ::testing::Test {
protected:
  // `cmake --install` of this build under dir_/prefix.
  fs::path install() {
    const fs::path prefix = dir_ / "prefix";
    ShellRun ran = run_shell("cmake --install " + quoted(KVNX_BUILD_DIR) +
                             " --prefix " + quoted(prefix));
    EXPECT_EQ(ran.code, 0) << ran.out;
    return prefix;
  }

  ScratchDir scratch_{"install"};
  fs::path dir_ = scratch_.path();
};

TEST_F(Installation, PutsTheListedFilesUnderThePrefixAndNothingElse) {
  const fs::path prefix = install();
  EXPECT_EQ(files_under(prefix), expected_files());
  struct stat kvnx {};
  ASSERT_EQ(stat((prefix / "bin/kvnx").c_str(), &kvnx), 0);
  EXPECT_EQ(kvnx.st_mode & 0777, 0755u);
}

// The installed command needs nothing of the build folder.
TEST_F(Installation, TheInstalledKvnxRunsFromAnyDirectory) {
  const std::string kvnx = (install() / "bin/kvnx").string();
  const fs::path programs = dir_ / "programs";
  ShellRun made =
      run_shell(std::string(KVNX_MAKE_DEMO) + " " + quoted(programs));
  ASSERT_EQ(made.code, 0) << made.out;
  const std::string run = "cd / && KVNX_SCREEN=text KVNX_SOUND=off "
                          "KVNX_PASS_NS=0 " +
                          kvnx + " ";
  ShellRun demo = run_shell(run + quoted(programs / "KVNXDEMO.EXE"));
  EXPECT_EQ(demo.code, 0) << demo.out;
  EXPECT_NE(demo.out.find("Symbol Count: 334"), std::string::npos) << demo.out;

  const fs::path real = fs::path(KVNX_CORPUS_DIR) / "SCCV.EXE";
  if (!fs::exists(real))
    GTEST_SKIP() << "no real program at " << real << " (../shared is absent)";
  ShellRun corpus = run_shell(run + quoted(fs::absolute(real)));
  EXPECT_EQ(corpus.code, 0) << corpus.out;
  EXPECT_NE(corpus.out.find("Symbol Count: 440"), std::string::npos)
      << corpus.out;
}

TEST_F(Installation, ManPagesShowWithoutWarnings) {
  if (!have_tool("man") || !have_tool("groff"))
    GTEST_SKIP() << "man and groff are not installed (man-db, groff-base)";
  const fs::path prefix = install();
  int pages = 0;
  for (const std::string &path : expected_files()) {
    if (!is_manual_page(path))
      continue;
    ++pages;
    // Only the warnings reach the pipe; the page itself goes nowhere.
    ShellRun shown =
        run_shell("(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l " +
                  quoted(prefix / path) + " 2>&1 >/dev/null)");
    EXPECT_EQ(shown.code, 0) << path;
    EXPECT_EQ(shown.out, "") << path;
  }
  EXPECT_GT(pages, 0);
}

class DebianPackage : public Installation {
protected:
  void SetUp() override {
    for (const char *tool :
         {"cpack", "dpkg", "dpkg-deb", "dpkg-shlibdeps", "flock"})
      if (!have_tool(tool))
        GTEST_SKIP() << tool << " is not installed (dpkg-dev)";
    // cpack brings the build tree up to date first; two of them at once
    // in one tree (ctest -j) would race, so they take turns.
    const fs::path build(KVNX_BUILD_DIR);
    ShellRun made =
        run_shell("flock " + quoted(build / "cpack.lock") +
                  " cpack -G DEB -B " + quoted(dir_ / "deb") + " --config " +
                  quoted(build / "CPackConfig.cmake"));
    ASSERT_EQ(made.code, 0) << made.out;
    for (const fs::directory_entry &entry :
         fs::directory_iterator(dir_ / "deb"))
      if (entry.path().extension() == ".deb")
        deb_ = entry.path();
    ASSERT_FALSE(deb_.empty()) << made.out;
  }

  std::string field(const char *name) {
    return run_shell("dpkg-deb -f " + quoted(deb_) + " " + name).out;
  }

  fs::path deb_;
};

TEST_F(DebianPackage, HoldsTheListedFilesAndDeclaresWhatKvnxNeeds) {
  const fs::path unpacked = dir_ / "unpacked";
  ShellRun ran =
      run_shell("dpkg-deb -x " + quoted(deb_) + " " + quoted(unpacked));
  ASSERT_EQ(ran.code, 0) << ran.out;
  std::vector<std::string> packaged;
  for (const std::string &path : expected_files())
    packaged.push_back(packaged_name(path));
  std::sort(packaged.begin(), packaged.end());
  EXPECT_EQ(files_under(unpacked), packaged);

  EXPECT_EQ(field("Package"), "korvanex\n");
  // Computed from the programs: the C library, the C++ library unless it
  // is linked into them, and no SDL2, which kvnx opens only to play.
  const std::string depends = field("Depends");
  EXPECT_NE(depends.find("libc6 (>="), std::string::npos) << depends;
#ifdef KVNX_STATIC_CXX_RUNTIME
  EXPECT_EQ(depends.find("libstdc++"), std::string::npos) << depends;
  EXPECT_EQ(depends.find("libgcc"), std::string::npos) << depends;
#else
  EXPECT_NE(depends.find("libstdc++6 (>="), std::string::npos) << depends;
#endif
  EXPECT_EQ(depends.find("sdl"), std::string::npos) << depends;
}

// Installed into a private root with a copy of this machine's package
// database, so that the dependencies are checked for real and the machine
// itself is not touched (dpkg warns that the copy lists no files of the
// other packages).
TEST_F(DebianPackage, InstallsAndRemovesCleanly) {
  const fs::path admin = dir_ / "admin", root = dir_ / "root";
  for (const char *sub : {"updates", "info", "triggers"})
    fs::create_directories(admin / sub);
  fs::create_directories(root);
  fs::copy_file("/var/lib/dpkg/status", admin / "status");
  const std::string dpkg = "dpkg --force-not-root "
                           "--admindir=" +
                           quoted(admin) + " --instdir=" + quoted(root) + " ";
  ShellRun installed = run_shell(dpkg + "-i " + quoted(deb_));
  // Without --force-depends: an unmet dependency fails the install.
  ASSERT_EQ(installed.code, 0) << installed.out;
  ShellRun version = run_shell(quoted(root / "usr/bin/kvnx") + " --version");
  EXPECT_EQ(version.code, 0) << version.out;

  ShellRun removed = run_shell(dpkg + "-r korvanex");
  ASSERT_EQ(removed.code, 0) << removed.out;
  EXPECT_EQ(files_under(root), std::vector<std::string>{});
}

} // namespace
