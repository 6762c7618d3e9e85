// The three output forms of the report: an aligned table for a person,
// one JSON document, or CSV. Each program's part is made on its own, so
// that the parts can be written as they come, in order.
#pragma once

#include <stdint.h>

#include <string>

#include "report/program_report.h"

enum class OutputForm { table, json, csv };

// What the total line adds up.
struct Totals {
  uint64_t programs = 0;
  uint64_t errors = 0;
  uint64_t directory_errors = 0; // directories that could not be searched
  uint64_t entries = 0;
  uint64_t duplicates = 0;
  uint64_t table_bytes = 0;
  uint64_t packed_table_bytes = 0;
  uint64_t exe_bytes_saved = 0;
  uint64_t memory_bytes_saved = 0;
  uint64_t reasons[reason_count] = {}; // the errors by their reason

  void add(const ProgramReport &report);
  void add(const Totals &other);
};

// "3 not_summer87, 1 truncated": the errors by reason, in the list's order.
std::string reason_summary(const Totals &totals);

std::string form_opening(OutputForm form);
// One program's part; `first` tells the first of the document. With
// `repeats`, the repeats follow it (the table and JSON).
std::string form_program(OutputForm form, const ProgramReport &report,
                         bool repeats, bool first);
std::string form_closing(OutputForm form, const Totals &totals);
