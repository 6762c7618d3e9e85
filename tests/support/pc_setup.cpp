/*
 * Builds quiet setups, turns a setup into the host command a run starts from, and splits output
 * text into lines.
 */
#include "tests/support/pc_setup.h"

#include <optional>

PcSetup quiet_setup(std::vector<std::string> args,
                    std::map<std::string, std::string> env) {
  PcSetup setup;
  setup.args = std::move(args);
  env.emplace("KVNX_PASS_NS", "0");
  env.emplace("KVNX_SCREEN", "off");
  setup.env = std::move(env);
  return setup;
}

HostCommand command_of(const PcSetup &setup) {
  HostCommand command;
  command.args = setup.args;
  // The lambda owns its copy, so the command can outlive the setup.
  std::map<std::string, std::string> env = setup.env;
  command.env = [env](const char *name) -> std::optional<std::string> {
    auto found = env.find(name);
    if (found == env.end())
      return std::nullopt;
    return found->second;
  };
  command.cwd = setup.cwd;
  return command;
}

std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c != '\n') {
      line += c;
      continue;
    }
    lines.push_back(line);
    line.clear();
  }
  // Text ending in a line feed adds no empty last line, though "a\n\nb" gives three.
  if (!line.empty())
    lines.push_back(line);
  return lines;
}
