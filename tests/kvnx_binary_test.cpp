// The built kvnx binary end to end: settings from the environment, the
// trace and the frames written where they are named, the return code.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/file_contents.h"
#include "tests/support/pc_setup.h"
#include "tests/support/scratch_dir.h"

namespace {

// Runs the built binary through the shell and checks what a run leaves behind: its exit code,
// trace lines, screen frames and standard output. The first two tests go through run_kvnx, which
// collects these into a BinaryRun, and frame_row, which picks readable text out of the frames. The
// later tests build their own commands, since they need a rejected setting, files left from
// before, or an output device that is full.
struct BinaryRun {
  int exit_code;
  std::vector<std::string> trace;
  std::string frames;
  std::string out;
};

// `args` reaches the shell as it stands, so a caller quotes what the shell would expand. The
// result files are read into strings while `dir` still exists; standard error goes to err.txt and
// is not returned.
BinaryRun run_kvnx(const std::string &args) {
  const ScratchDir dir("bin");
  EXPECT_FALSE(dir.path().empty());
  const std::string d = dir.path().string();
  std::string command = "cd " + d +
                        " && env -u LC_ALL -u LC_TIME -u LANG "
                        "KVNX_TRACE=trace.txt KVNX_DUMP=frames.bin "
                        "KVNX_SCREEN=text KVNX_SOUND=off KVNX_PASS_NS=0 " +
                        KVNX_BINARY + std::string(" ") + args +
                        " >out.txt 2>err.txt";
  int status = std::system(command.c_str());
  // A run ended by a signal gives -1, which no exit status (0 to 255) can equal.
  BinaryRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                lines_of(file_text(d + "/trace.txt")),
                file_text(d + "/frames.bin"), file_text(d + "/out.txt")};
  return run;
}

// A frame is 25 rows of 80 two-byte cells, 4000 bytes, and the first byte of a cell is its
// character. Frame 1, row 17, column 0 is at 4000 + 17 * 80 * 2 = 6720. Past the end, at() throws,
// which fails the test.
std::string frame_row(const std::string &frames, size_t frame, int row) {
  std::string text;
  for (int column = 0; column < 80; ++column)
    text += frames.at(frame * 4000 + size_t(row * 80 + column) * 2);
  return text;
}

TEST(KvnxBinary, HelpScreenRun) {
  BinaryRun run = run_kvnx("");
  EXPECT_EQ(run.exit_code, 0);
  const std::vector<std::string> expected = {
      "dos version -> 3.30",
      "dos resize 0070 0400",
      "dos alloc 0010 -> 0471",
      "bios mode -> 03",
      "bios cursor 14 14",
      "bios scroll 00 07 00 00 18 4F",
      "bios scroll 00 07 00 00 18 4F",
      "bios cursor 06 07",
      "bios position 00 17 00",
      "dos exit 00",
  };
  EXPECT_EQ(run.trace, expected);
  ASSERT_EQ(run.frames.size(), 4000u) << "one frame: the exit";
  EXPECT_NE(frame_row(run.frames, 0, 3).find("Korvanex"), std::string::npos);
  EXPECT_NE(run.out.find("Syntax:"), std::string::npos);
}

TEST(KvnxBinary, CommandLineErrorRun) {
  BinaryRun run = run_kvnx("'A*B'");
  EXPECT_EQ(run.exit_code, 255);
  // With fewer than ten lines, end() - 10 below would point before the start of the trace.
  ASSERT_GE(run.trace.size(), 10u);
  const std::vector<std::string> ending(run.trace.end() - 10, run.trace.end());
  // Divisor 14FFh goes out low byte first, FF then 14. Port 61h goes from 30 to 33 to open the
  // timer gate and the speaker, and back to 30 after the wait. The exit code FF is the 255 above.
  const std::vector<std::string> expected = {
      "out 43 B6",
      "out 42 FF", // divisor 5375: the error tone
      "out 42 14",
      "in 61 -> 30",
      "out 61 33",
      "wait B000",
      "out 61 30",
      "bios cursor 06 07",
      "bios position 00 17 00",
      "dos exit FF",
  };
  EXPECT_EQ(ending, expected);
  ASSERT_EQ(run.frames.size(), 8000u) << "the wait and the exit";
  for (size_t frame : {0u, 1u})
    EXPECT_NE(frame_row(run.frames, frame, 17)
                  .find("ERROR: Illegal character(s) in Filespec."),
              std::string::npos);
}

TEST(KvnxBinary, InvalidSettingRunsNothing) {
  std::string command = std::string("cd /tmp && KVNX_MEMORY=700 ") +
                        KVNX_BINARY + " >/dev/null 2>&1";
  int status = std::system(command.c_str());
  EXPECT_EQ(WEXITSTATUS(status), 2);
}

// A run refused for one file it cannot make changes none of the others: an
// old trace keeps its bytes, and no frames file is left behind.
TEST(KvnxBinary, ARunRefusedForOneOutputFileChangesNone) {
  char dir[] = "/tmp/kvnx_bin_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string d = dir;
  FILE *old = fopen((d + "/trace.txt").c_str(), "wb");
  ASSERT_NE(old, nullptr);
  fputs("old trace\n", old);
  fclose(old);
  // Ends in `KVNX_SOUND=` so that the two runs below differ in that value alone: a file in a
  // folder that does not exist, then `off`.
  const std::string run = "cd " + d +
                          " && KVNX_TRACE=trace.txt KVNX_DUMP=frames.bin "
                          "KVNX_SCREEN=off KVNX_PASS_NS=0 KVNX_SOUND=";
  const std::string quiet = std::string(" ") + KVNX_BINARY + " 2>/dev/null";
  int status = std::system((run + "nowhere/x.wav" + quiet).c_str());
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(file_text(d + "/trace.txt"), "old trace\n");
  EXPECT_NE(access((d + "/frames.bin").c_str(), F_OK), 0);
  status = std::system((run + "off" + quiet).c_str());
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(lines_of(file_text(d + "/trace.txt")).back(), "dos exit 00");
  EXPECT_EQ(file_text(d + "/frames.bin").size(), 4000u);
  for (const char *name : {"trace.txt", "frames.bin"})
    unlink((d + "/" + name).c_str());
  rmdir(dir);
}

// A trace or frames file that cannot be written whole is said so, not
// left short in silence.
TEST(KvnxBinary, AnOutputFileThatFailsIsReported) {
  if (access("/dev/full", W_OK) != 0)
    GTEST_SKIP() << "no /dev/full to fill";
  for (const char *variable : {"KVNX_TRACE", "KVNX_DUMP"}) {
    // The order of the redirections matters: standard error takes the pipe first, then standard
    // output alone is thrown away.
    std::string command = std::string("cd /tmp && KVNX_SCREEN=off ") +
                          "KVNX_SOUND=off KVNX_PASS_NS=0 " + variable +
                          "=/dev/full " + KVNX_BINARY + " 2>&1 >/dev/null";
    FILE *pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string err;
    char buffer[256];
    while (size_t got = fread(buffer, 1, sizeof buffer, pipe))
      err.append(buffer, got);
    pclose(pipe);
    EXPECT_NE(err.find(std::string(variable) + ": cannot write"),
              std::string::npos)
        << variable << ": " << err;
  }
}

} // namespace
