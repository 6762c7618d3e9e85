// The command line of kvnx-report.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "report/output_forms.h"

struct ReportOptions {
  OutputForm form = OutputForm::table;
  bool repeats = false; // --symbols
  bool unpack = true;   // off with --no-unpack
  unsigned jobs = 0;    // 0: one per core
  bool help = false;
  bool version = false;
  std::vector<std::string> paths;
};

// On a usage error returns its one line for standard error.
std::optional<std::string> read_options(const std::vector<std::string> &args,
                                        ReportOptions &options);

extern const char *const report_help_text;
