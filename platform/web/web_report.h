// kvnx-report in the page: the programs the page was given, each analysed
// as kvnx-report analyses one (a whole run on an emulated PC of its own,
// with no screen, no sound and no waits), written by kvnx-report's own
// code as its table and as its JSON with the entries that repeat.
#pragma once

#include <string>
#include <vector>

#include "platform/emulated_pc/host_io.h"
#include "platform/emulated_pc/machine_settings.h"

struct WebReport {
  std::string table; // as `kvnx-report NAME...` prints it
  std::string json;  // as `kvnx-report --json --symbols NAME...` does
};

// `names` are files of the run's one folder, which DOS sees as C:'s
// current directory.
WebReport report_programs(const std::vector<std::string> &names,
                          const PcSettings &settings, HostFiles &files);
