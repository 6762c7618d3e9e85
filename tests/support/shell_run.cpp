/*
 * Runs a command through popen, reads its output until the pipe closes, and only then takes the
 * exit status from pclose; have_tool puts its question to the shell the same way.
 */
#include "tests/support/shell_run.h"

#include <stdio.h>
#include <sys/wait.h>

ShellRun run_shell(const std::string &command) {
  ShellRun ran;
  FILE *pipe = popen((command + " </dev/null 2>&1").c_str(), "r");
  if (!pipe)
    return ran;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
    ran.out.append(buffer, got);
  const int status = pclose(pipe);
  ran.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ran;
}

bool have_tool(const std::string &tool) {
  return run_shell("command -v '" + tool + "' >/dev/null").code == 0;
}
