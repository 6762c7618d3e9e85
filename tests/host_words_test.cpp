// The words kvnx takes for itself (--help, -h, --version) as its first
// argument; everything else goes to the DOS program as before.
#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/host/host_words.h"
#include "platform/host/version.h"
#include "tests/support/shell_run.h"

namespace {

using Args = std::vector<std::string>;

TEST(HostWords, HelpAndVersionAreTheHostsOwn) {
  const std::optional<std::string> help = host_word_answer({"--help"});
  ASSERT_TRUE(help);
  // rfind with position 0 can match only at the start, so this checks the first line and leaves
  // the rest of the help free to change.
  EXPECT_EQ(help->rfind("Usage: kvnx [FILE[.EXE] [/D]]\n", 0), 0u) << *help;
  EXPECT_EQ(host_word_answer({"-h"}), help);
  EXPECT_EQ(host_word_answer({"--version"}),
            std::string("kvnx ") + KVNX_VERSION + "\n");
}

// A host word counts only as the first argument, complete and in its exact case. No arguments, or
// an empty first one, also give no answer, so the program gets them.
TEST(HostWords, EveryOtherCommandLineGoesToTheDosProgram) {
  for (const Args &args :
       {Args{}, Args{"PAYROLL", "--help"}, Args{"PAYROLL", "-h"},
        Args{"--HELP"}, Args{"-H"}, Args{"/?"}, Args{"--help=x"}, Args{"-help"},
        Args{"--versions"}, Args{""}})
    EXPECT_FALSE(host_word_answer(args)) << (args.empty() ? "(none)" : args[0]);
}

TEST(HostWords, TheBinaryPrintsThemOnStandardOutput) {
  const std::string kvnx = KVNX_BINARY;
  // Standard error is thrown away, so the text compared below must have come from standard output.
  ShellRun help = run_shell(kvnx + " --help 2>/dev/null");
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.out, *host_word_answer({"-h"}));
  ShellRun version = run_shell(kvnx + " --version");
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out, std::string("kvnx ") + KVNX_VERSION + "\n");
}

TEST(HostWords, AnAnswerThatCannotBeWrittenEndsWithExitCode3) {
  // Every write to /dev/full fails as if the disk were full, but not every system has the device.
  if (access("/dev/full", W_OK) != 0)
    GTEST_SKIP() << "no /dev/full to fill";
  ShellRun full =
      run_shell("(" + std::string(KVNX_BINARY) + " --help >/dev/full)");
  // Standard output goes to the full device, so the message found in full.out must have come by
  // standard error.
  EXPECT_EQ(full.code, 3);
  EXPECT_EQ(full.out.rfind("kvnx: standard output: cannot write in full", 0),
            0u)
      << full.out;
}

} // namespace
