#include "report/report_options.h"

#include <stdlib.h>

#include "report/text_forms.h"

namespace {

// The line of a usage error; what it quotes of the command line is shown
// as a path is, so that no byte of it works on the terminal.
std::string usage(const std::string &problem) {
  return "kvnx-report: " + problem + " (see kvnx-report --help)";
}

bool read_jobs(const std::string &text, unsigned &jobs) {
  if (text.empty() || text.size() > 4 ||
      text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  jobs = unsigned(atoi(text.c_str()));
  return jobs > 0;
}

} // namespace

const char *const report_help_text =
    "Usage: kvnx-report [OPTIONS] PATH...\n"
    "Reports, for each Clipper Summer '87 program named, how many entries of\n"
    "its symbol table repeat and what they cost, with the figures of the\n"
    "Korvanex panel. A directory is searched, with its subdirectories, for\n"
    "files whose names end in .EXE in any letter case.\n"
    "\n"
    "  --json          one JSON document: {\"programs\": [...], \"total\": "
    "{...}}\n"
    "  --csv           a header line, then one line per program\n"
    "  -s, --symbols   list each program's repeated entries and their modules\n"
    "                  (with the table or --json)\n"
    "      --no-unpack analyse a program packed with LZEXE 0.91 as it is, not\n"
    "                  the program inside (an error: it is packed)\n"
    "  -j, --jobs N    analyse N programs at a time (default: one per core)\n"
    "  -h, --help      show this help and exit\n"
    "      --version   show the version and exit\n"
    "\n"
    "Exit status: 0 when every program was analysed, 1 when any ended in an\n"
    "error, 2 for a usage error, 3 when the output could not be written "
    "whole.\n"
    "Each program's kind (summer87, clipper5, foxbase, windows, not-mz,\n"
    "other) and packer (lz90, lz91, pklite, exepack, diet, upx) stand in the\n"
    "JSON and CSV; only Summer '87 programs get figures.\n"
    "The KVNX_ settings of kvnx (memory, DOS version, drives) apply; nothing\n"
    "is shown, sounded or written but the report.\n";

std::optional<std::string> read_options(const std::vector<std::string> &args,
                                        ReportOptions &options) {
  bool csv = false, json = false, only_paths = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string &arg = args[i];
    if (only_paths || arg.empty() || arg[0] != '-' || arg == "-") {
      options.paths.push_back(arg);
    } else if (arg == "--") {
      only_paths = true;
    } else if (arg == "--json") {
      json = true;
    } else if (arg == "--csv") {
      csv = true;
    } else if (arg == "-s" || arg == "--symbols") {
      options.repeats = true;
    } else if (arg == "--no-unpack") {
      options.unpack = false;
    } else if (arg == "-h" || arg == "--help") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "-j" || arg == "--jobs" || arg.rfind("--jobs=", 0) == 0 ||
               arg.rfind("-j", 0) == 0) {
      std::string value;
      if (arg == "-j" || arg == "--jobs") {
        if (i + 1 == args.size())
          return usage(arg + " needs a number");
        value = args[++i];
      } else {
        value = arg.substr(arg[1] == 'j' ? 2 : 7);
      }
      if (!read_jobs(value, options.jobs))
        return usage("not a number of jobs: \"" + shown_path(value) + "\"");
    } else {
      return usage("unknown option \"" + shown_path(arg) + "\"");
    }
  }
  if (options.help || options.version)
    return std::nullopt;
  if (json && csv)
    return usage("--json and --csv cannot both be given");
  if (csv && options.repeats)
    return usage("--symbols lists repeats with the table or --json, not --csv");
  if (options.paths.empty())
    return usage("no PATH given");
  options.form = json  ? OutputForm::json
                 : csv ? OutputForm::csv
                       : OutputForm::table;
  return std::nullopt;
}
