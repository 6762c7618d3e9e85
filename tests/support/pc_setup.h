// What a run of the program starts from: the host arguments, the KVNX_
// settings and the in-memory files, and the host command made of them.
// Shared by the test harness and the checked runs of the fuzz targets.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/host/kvnx_run.h"
#include "tests/support/memory_files.h"

struct PcSetup {
  std::vector<std::string> args;          // host arguments after "kvnx"
  std::map<std::string, std::string> env; // KVNX_ settings (and LANG...)
  MemoryFiles files;
  std::string cwd = "/work";
};

// A setup that neither waits in the tones nor prints a screen; a setting
// in `env` wins over those two.
PcSetup quiet_setup(std::vector<std::string> args = {},
                    std::map<std::string, std::string> env = {});

// The host command of a setup: its arguments, settings and directory.
HostCommand command_of(const PcSetup &setup);

// The lines of a text such as a trace, without their line feeds; a last
// line without one counts too.
std::vector<std::string> lines_of(const std::string &text);
