// A shell command run to its end, for the tests that start the built
// program as a user would.
#pragma once

#include <string>

struct ShellRun {
  int code = -1;   // the exit status; -1 when it did not exit by itself
  std::string out; // standard output and error together
};

// Runs `command` with no input; its standard error joins its output.
ShellRun run_shell(const std::string &command);

// True when `tool` is a command the shell finds.
bool have_tool(const std::string &tool);
