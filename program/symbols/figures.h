// The figures of the analysis of the loaded table: the counts on the
// statistics line and the five figures of the report box, shown.
#pragma once

#include <stdint.h>

// The five figures of the report box, in the order of its fields, from the
// counts that the duplicate search left. Each byte figure is a count of
// 16-byte entries; the saving shows twice, in the executable and in memory.
struct ReportFigures {
  uint32_t duplicates;
  uint32_t table_bytes;
  uint32_t packed_table_bytes;
  uint32_t exe_bytes_saved;
  uint32_t memory_bytes_saved;
};
ReportFigures report_figures();

void analyse_symbols();
void show_statistics();
void show_report();
