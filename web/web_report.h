// kvnx-report in the page: the programs the page was given, each analysed
// as kvnx-report analyses one (a whole run on an emulated PC of its own,
// with no screen, no sound and no waits), written by kvnx-report's own
// code as its table and as its JSON with the entries that repeat.
#pragma once

#include <string>
#include <vector>

#include "platform/emulated_pc/host_io.h"
#include "platform/emulated_pc/machine_settings.h"
#include "platform/web/web_files.h"

struct WebReport {
  std::string table; // as `kvnx-report NAME...` prints it
  std::string json;  // as `kvnx-report --json --symbols NAME...` does
};

// `paths` are files of the page's files, each run with its own folder as
// C:'s current directory and under WebFiles::program_alias, as kvnx-report
// runs a program of a directory; with `fetching`, names of the page's own
// folder, each found in the spellings DOS would find it in. With `unpack`,
// LZEXE 0.91 programs are unpacked, as kvnx-report does unless told
// --no-unpack.
WebReport report_programs(const std::vector<std::string> &paths,
                          const PcSettings &settings, bool unpack,
                          bool fetching, WebFiles &files);
