// The kvnx binary over real host files: it writes nothing but the trace,
// frames and WAV files the user names, refuses a bad setting before it
// creates any of them, and runs clean under valgrind's memcheck.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/fixtures/clipper_fixture.h"
#include "tests/support/file_contents.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/shell_run.h"

namespace {

namespace fs = std::filesystem;

// Every file under a directory with its bytes and modification time.
using Snapshot = std::map<std::string, std::pair<std::string, long>>;

// Keyed by the path relative to dir, so two snapshots of one folder compare directly. Only regular
// files are entered; a folder shows up just through the files in it.
Snapshot snapshot(const fs::path &dir) {
  Snapshot files;
  // The modification time is kept beside the bytes so that a file rewritten with the same contents
  // still counts as changed.
  for (const auto &entry : fs::recursive_directory_iterator(dir))
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), dir).string()] = {
          file_text(entry.path()),
          long(entry.last_write_time().time_since_epoch().count())};
  return files;
}

// GoogleTest makes a new object for each test, so each run starts with a fresh target in apps and
// an empty out.
class SafetyHost : public ::testing::Test {
protected:
  void SetUp() override {
    fs::create_directories(dir_ / "apps");
    // The outputs are named as ../out/..., seen from apps where the program runs, so this folder
    // has to exist beforehand.
    fs::create_directories(dir_ / "out");
    fixture::Options options;
    options.kind = fixture::Kind::behind_manager;
    options.overlay_names = {"PROG1.OVL"};
    options.table = fixture::modules_table(
        {{fixture::named("MAIN"), fixture::named("INKEY")},
         {fixture::named("MENU"), fixture::named("INKEY")}});
    write_file(dir_ / "apps" / "PROG.EXE", fixture::build(options).bytes);
    // The name must match overlay_names above. Three bytes of text will do as contents: the runs
    // below still have to end with exit code 0.
    write_file(dir_ / "apps" / "PROG1.OVL", std::string("OVL"));
  }
  // `kvnx PROG /d` in apps/, with `settings` and `wrapper` before it.
  ShellRun run_kvnx(const std::string &settings,
                    const std::string &wrapper = "") {
    // The settings are shell assignments in front of the command, so they hold for this run alone,
    // and one given in settings overrides the fixed ones before it. The wrapper stands after
    // timeout, so strace or valgrind watches the program and not timeout itself.
    return run_shell("cd '" + (dir_ / "apps").string() +
                     "' && KVNX_SCREEN=text KVNX_PASS_NS=0 " + settings +
                     " timeout 120 " + wrapper + " '" KVNX_BINARY "' PROG /d");
  }

  // Must be declared before dir_, because members are initialised in order of declaration and dir_
  // takes its path from this one.
  ScratchDir scratch_{"safety"};
  fs::path dir_ = scratch_.path();
};

// Trace, frames, sound: the strace test expects the files to be opened in this order.
const char *const named_outputs =
    "KVNX_TRACE=../out/t.txt KVNX_DUMP=../out/f.bin KVNX_SOUND=../out/s.wav";

// The calls of an strace log that open a file for writing or change one.
std::vector<std::string> writing_calls(const std::string &log) {
  std::vector<std::string> calls;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    // Matched as plain text, so "open" covers openat as well. An open counts only together with
    // one of the writing flags below; one with O_RDONLY alone is passed over.
    const bool opens = line.find("open") != std::string::npos ||
                       line.find("creat(") != std::string::npos;
    const bool writes = line.find("O_WRONLY") != std::string::npos ||
                        line.find("O_RDWR") != std::string::npos ||
                        line.find("O_CREAT") != std::string::npos ||
                        line.find("O_TRUNC") != std::string::npos;
    // These need no flags to count. The short words take in the variants too, such as unlinkat,
    // renameat2, utimensat and mkdirat. The result of a call is not looked at, so a failed attempt
    // is listed as well.
    const bool changes = line.find("unlink") != std::string::npos ||
                         line.find("rename") != std::string::npos ||
                         line.find("utime") != std::string::npos ||
                         line.find("chmod") != std::string::npos ||
                         line.find("truncate(") != std::string::npos ||
                         line.find("mkdir") != std::string::npos;
    // The opening quote ties the exception to paths that begin with /dev/. Opening "/dev/tty" with
    // O_RDWR is left out, while "../out/t.txt" with O_WRONLY is kept.
    if (((opens && writes) || changes) &&
        line.find("\"/dev/") == std::string::npos)
      calls.push_back(line);
  }
  return calls;
}

TEST_F(SafetyHost, ChangesNoFileButTheOutputsTheUserNames) {
  const Snapshot before = snapshot(dir_);
  const ShellRun ran = run_kvnx(named_outputs);
  ASSERT_EQ(ran.code, 0) << ran.out;
  Snapshot after = snapshot(dir_);
  // erase returns 1 only if the file was there, so this proves the output was written and also
  // takes it out. What remains must equal the first snapshot, which rules out further new files
  // too.
  for (const char *output : {"out/t.txt", "out/f.bin", "out/s.wav"})
    EXPECT_EQ(after.erase(output), 1u) << output << " was not written";
  EXPECT_EQ(after, before) << "the target or its overlay changed";
}

TEST_F(SafetyHost, OpensForWritingOnlyTheOutputsTheUserNames) {
  if (!have_tool("strace"))
    GTEST_SKIP() << "strace is not installed";
  // An absolute path, as the command changes to apps first. strace writes the log itself and is
  // not traced, so the log does not appear among the calls.
  const fs::path log = dir_ / "strace.log";
  // LeakSanitizer cannot work under ptrace; a sanitized build runs without.
  const ShellRun ran =
      run_kvnx(std::string(named_outputs) + " ASAN_OPTIONS=detect_leaks=0",
               "strace -f -qq -e trace=%file -o '" + log.string() + "'");
  // Only a failure that speaks of ptrace is taken for a ban on tracing; any other one goes on to
  // the assertion.
  if (ran.code != 0 && ran.out.find("ptrace") != std::string::npos)
    GTEST_SKIP() << "strace may not trace here: " << ran.out;
  ASSERT_EQ(ran.code, 0) << ran.out;
  const std::vector<std::string> calls = writing_calls(file_text(log));
  // Has to stop the test, because the loop below uses the index of a call to pick from three
  // outputs.
  ASSERT_EQ(calls.size(), 3u) << ::testing::PrintToString(calls);
  // The closing quote makes the name match only at the end of a path in the log.
  const char *const outputs[] = {"t.txt\"", "f.bin\"", "s.wav\""};
  for (size_t i = 0; i < calls.size(); ++i)
    EXPECT_NE(calls[i].find(outputs[i]), std::string::npos) << calls[i];
}

TEST_F(SafetyHost, BadSettingCreatesNothingAndSaysOneLine) {
  // The outputs are named along with the bad setting, so there is something that could have been
  // created too early.
  const ShellRun ran =
      run_kvnx(std::string(named_outputs) + " KVNX_VIDEO_MODE=monochrome");
  EXPECT_EQ(ran.code, 2);
  EXPECT_NE(ran.out.find("KVNX_VIDEO_MODE"), std::string::npos) << ran.out;
  // The first line break must be the last character: in "ab\n" it is at 2, which is 3 - 1. Empty
  // output would pass here by wraparound, but the check before this one fails on it.
  EXPECT_EQ(ran.out.find('\n'), ran.out.size() - 1) << "one line: " << ran.out;
  EXPECT_TRUE(fs::is_empty(dir_ / "out")) << "nothing may be created";
}

// Tells how this test was compiled, which stands for the kvnx binary as long as both are built
// with the same flags. GCC defines the macro; Clang answers through __has_feature, which other
// compilers may lack, hence the guard.
bool built_with_sanitizers() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
  return __has_feature(address_sanitizer);
#else
  return false;
#endif
}

TEST_F(SafetyHost, CompleteRunIsCleanUnderMemcheck) {
  if (!have_tool("valgrind"))
    GTEST_SKIP() << "valgrind is not installed";
  if (built_with_sanitizers())
    GTEST_SKIP() << "valgrind cannot run a binary built with AddressSanitizer";
  // Exit code 99 keeps a memcheck error apart from the program's own codes, such as 2 for a bad
  // setting. Of the leaks, only definite ones count as errors.
  const ShellRun ran = run_kvnx(
      named_outputs, "valgrind -q --error-exitcode=99 --leak-check=full "
                     "--errors-for-leak-kinds=definite");
  EXPECT_EQ(ran.code, 0) << "99 is a memcheck error: " << ran.out;
}

} // namespace
