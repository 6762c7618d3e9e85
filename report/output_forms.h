// The three output forms of the report: an aligned table for a person,
// one JSON document, or CSV. Each program's part is made on its own, so
// that the parts can be written as they come, in order.
#pragma once

#include <stdint.h>

#include <initializer_list>
#include <string>

#include "program/ground/run_records.h"
#include "report/program_report.h"

enum class OutputForm { table, json, jsonl, csv };

// The rows: one per program, or one per repeated symbol name across all
// the programs (--by-symbol).
enum class View { programs, symbols };

// The number that the JSON document and the first JSON Lines record carry.
// A later schema adds fields, records and words; it never removes one or
// changes what it means.
constexpr int report_schema = 1;

// What the total line adds up.
struct Totals {
  uint64_t programs = 0;
  uint64_t errors = 0;
  uint64_t directory_errors = 0; // directories that could not be searched
  // Paths that led to a file already reported (another name of it, a link
  // to it, the same path again): each file is reported once.
  uint64_t same_file_paths = 0;
  uint64_t entries = 0;
  uint64_t duplicates = 0;
  uint64_t table_bytes = 0;
  uint64_t packed_table_bytes = 0;
  uint64_t exe_bytes_saved = 0;
  uint64_t memory_bytes_saved = 0;
  uint64_t reasons[reason_count] = {}; // the errors by their reason

  void add(const ProgramReport &report);
  void add(const Totals &other);
  // The error rows whose reason is of `kind`.
  uint64_t errors_of(ReasonClass kind) const;
};

// A symbol name's repeats in all the programs.
struct SymbolTotal {
  std::string name;      // the name bytes before the first NUL
  uint64_t programs = 0; // the programs whose table repeats it
  uint64_t copies = 0;   // its entries beyond the first in each of them
  uint64_t bytes() const { return copies * sizeof(SymbolEntry); }
};

// "3 not_summer87, 1 truncated": the errors by reason, in the list's order;
// with `classes`, only the reasons of those.
std::string reason_summary(const Totals &totals);
std::string reason_summary(const Totals &totals,
                           std::initializer_list<ReasonClass> classes);

std::string form_opening(OutputForm form, View view);
// One program's part. With `repeats`, the repeats follow it.
std::string form_program(OutputForm form, const ProgramReport &report,
                         bool repeats);
// One symbol's row, in the view by symbol.
std::string form_symbol(OutputForm form, const SymbolTotal &symbol);
// What stands between two rows.
std::string form_separator(OutputForm form);
// The total, after `symbol_rows` rows in the view by symbol.
std::string form_closing(OutputForm form, View view, const Totals &totals,
                         size_t symbol_rows);
