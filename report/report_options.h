// The command line of kvnx-report.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "report/output_forms.h"

// The figure that --sort orders the programs by, or none.
enum class SortField {
  none,
  path,
  load_size,
  entries,
  duplicates,
  table_bytes,
  packed_table_bytes,
  exe_bytes_saved,
  memory_bytes_saved,
};

// Far longer than any real program's analysis takes.
constexpr unsigned default_timeout_seconds = 120;

struct ReportOptions {
  OutputForm form = OutputForm::table;
  View view = View::programs; // --by-symbol: View::symbols
  SortField sort = SortField::none;
  bool repeats = false;  // --symbols
  bool unpack = true;    // off with --no-unpack
  bool packable = false; // --packable: whether kvnx-pack would pack each
  unsigned jobs = 0;     // 0: one per core
  // --timeout: the wall-clock seconds one program's analysis may take
  // (0: no limit).
  unsigned timeout_seconds = default_timeout_seconds;
  bool help = false;
  bool version = false;
  std::vector<std::string> paths;
  // --files-from: a file that lists more PATHs ("-": standard input), one
  // a line or, with -0, each ended by a NUL.
  std::optional<std::string> files_from;
  bool null_separated = false;
  // --kind: only the rows of these kinds ("summer87", ...); none: all.
  std::vector<std::string> kinds;
  // --exclude: names of files and directories not taken in a search, as
  // find's -name matches them.
  std::vector<std::string> excludes;
  // --max-depth: the levels below a PATH that are searched (0: only the
  // PATHs themselves).
  std::optional<unsigned> max_depth;
  // -q: no line on standard error for files that are another kind of
  // program, not even their count.
  bool quiet = false;
};

// On a usage error returns its one line for standard error.
std::optional<std::string> read_options(const std::vector<std::string> &args,
                                        ReportOptions &options);

// Appends the PATHs that --files-from lists; on failure returns its one
// line for standard error. An empty entry names nothing and is skipped.
std::optional<std::string> read_listed_paths(const ReportOptions &options,
                                             std::vector<std::string> &paths);

extern const char *const report_help_text;

// The word --sort takes for `field` ("duplicates"); "" for none.
const char *sort_name(SortField field);
