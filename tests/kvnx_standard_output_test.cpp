// The built kvnx binary with a standard output that cannot take the screen:
// a full device, a closed stream, a pipe whose reader has gone. Each run is
// the help screen, which every screen setting prints or draws.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/file_contents.h"
#include "tests/support/pc_setup.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/shell_run.h"

namespace {

// kvnx in /tmp with `settings`, its standard output sent where `redirect`
// says; the run's `out` is then what it wrote on standard error.
ShellRun run_redirected(const std::string &settings,
                        const std::string &redirect) {
  return run_shell("cd /tmp && ( " + settings +
                   " KVNX_SOUND=off KVNX_PASS_NS=0 '" KVNX_BINARY "' " +
                   redirect + " )");
}

std::string failure_line(const char *reason) {
  return std::string("kvnx: standard output: cannot write in full: ") + reason +
         "\n";
}

TEST(KvnxStandardOutput, AScreenThatCouldNotBeWrittenIsReported) {
  if (access("/dev/full", W_OK) != 0)
    GTEST_SKIP() << "no /dev/full to fill";
  const struct {
    const char *settings, *redirect;
    int code;
    std::string err;
  } cases[] = {
      {"KVNX_SCREEN=text", ">/dev/full", 3,
       failure_line("No space left on device")},
      {"KVNX_SCREEN=ansi", ">/dev/full", 3, // the live terminal
       failure_line("No space left on device")},
      {"TERM=dumb KVNX_SCREEN=ansi", ">/dev/full", 3, // a notice, then text
       failure_line("No space left on device")},
      {"KVNX_SCREEN=text", ">&-", 3, failure_line("Bad file descriptor")},
      {"KVNX_SCREEN=off", ">&-", 0, ""}, // nothing to write, nothing lost
      {"KVNX_SCREEN=text", ">/dev/null", 0, ""},
  };
  for (const auto &c : cases) {
    ShellRun ran = run_redirected(c.settings, c.redirect);
    EXPECT_EQ(ran.code, c.code) << c.settings << " " << c.redirect;
    EXPECT_EQ(ran.out, c.err) << c.settings << " " << c.redirect;
  }
}

// With standard output closed, a file the run opens would take its number
// and receive the screen.
TEST(KvnxStandardOutput, AClosedStandardOutputLendsItsNumberToNoFile) {
  const ScratchDir dir("stdout");
  ASSERT_FALSE(dir.path().empty());
  const std::string trace = (dir / "trace.txt").string();
  ShellRun ran = run_redirected("KVNX_SCREEN=text KVNX_TRACE=" + trace, ">&-");
  const std::string text = file_text(trace);
  EXPECT_EQ(ran.code, 3) << ran.out;
  const std::vector<std::string> lines = lines_of(text);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "dos exit 00");
  EXPECT_EQ(text.find("Korvanex"), std::string::npos) << text;
}

struct PipeRun {
  int status = 0;
  std::string err;
};

// kvnx with its standard output on a pipe nobody reads any more, SIGPIPE
// left at its default or ignored (as some parents start their children).
PipeRun run_into_closed_pipe(bool ignore_sigpipe) {
  int out[2], err[2];
  EXPECT_EQ(pipe(out), 0);
  EXPECT_EQ(pipe(err), 0);
  close(out[0]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, err[0]);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &pipe_signal);
  posix_spawnattr_setflags(&attributes,
                           ignore_sigpipe ? 0 : POSIX_SPAWN_SETSIGDEF);
  // An ignored signal stays ignored across exec.
  struct sigaction ignore {
  }, before{};
  ignore.sa_handler = ignore_sigpipe ? SIG_IGN : SIG_DFL;
  sigaction(SIGPIPE, &ignore, &before);
  char *argv[] = {const_cast<char *>(KVNX_BINARY), nullptr};
  char *envp[] = {const_cast<char *>("KVNX_SCREEN=text"),
                  const_cast<char *>("KVNX_SOUND=off"),
                  const_cast<char *>("KVNX_PASS_NS=0"), nullptr};
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, KVNX_BINARY, &actions, &attributes, argv, envp),
            0);
  sigaction(SIGPIPE, &before, nullptr);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(out[1]);
  close(err[1]);
  PipeRun run;
  char buffer[256];
  while (true) {
    ssize_t got = read(err[0], buffer, sizeof buffer);
    if (got <= 0)
      break;
    run.err.append(buffer, size_t(got));
  }
  close(err[0]);
  waitpid(pid, &run.status, 0);
  return run;
}

TEST(KvnxStandardOutput, AReaderThatLeftEarlyIsPassedOverQuietly) {
  PipeRun killed = run_into_closed_pipe(false);
  EXPECT_TRUE(WIFSIGNALED(killed.status) && WTERMSIG(killed.status) == SIGPIPE)
      << killed.status;
  EXPECT_EQ(killed.err, "");
  PipeRun ignored = run_into_closed_pipe(true);
  EXPECT_TRUE(WIFEXITED(ignored.status) && WEXITSTATUS(ignored.status) == 3)
      << ignored.status;
  EXPECT_EQ(ignored.err, "");
}

} // namespace
