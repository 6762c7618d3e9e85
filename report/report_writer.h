// The report as its parts come in, in the programs' order: each error said
// on standard error, the rows written as they come or, sorted, at the end,
// the repeats of every program added up by symbol name, and the total.
#pragma once

#include <stddef.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "report/program_part.h"
#include "report/report_options.h"
#include "report/report_output.h"

// The names a program repeats and how many copies of each, packed for the
// part that carries them (--by-symbol).
std::string pack_repeats(const std::vector<Repeat> &repeats);

// What the rows are sorted by (--sort): the figure of an analysed program,
// largest first; error rows after them.
uint64_t sort_figure(const ProgramReport &report, SortField field);

class ReportWriter {
public:
  using Complain = std::function<void(const std::string &line)>;

  ReportWriter(const ReportOptions &options, ReportOutput &out,
               const Complain &complain);

  Totals &totals() { return totals_; }
  void begin();
  // The part of the program at `path`; false once the output failed.
  bool take(const ProgramPart &part, const std::string &path);
  void finish();

private:
  struct HeldRow {
    std::string path;
    bool ok;
    uint64_t figure;
    std::string text;
  };
  struct SymbolCount {
    uint64_t programs = 0, copies = 0;
  };

  void write_row(const std::string &text);
  void add_repeats(const std::string &packed);

  const ReportOptions &options_;
  ReportOutput &out_;
  const Complain &complain_;
  Totals totals_;
  size_t rows_ = 0;
  std::vector<HeldRow> held_;                // --sort
  std::map<std::string, SymbolCount> names_; // --by-symbol
};
