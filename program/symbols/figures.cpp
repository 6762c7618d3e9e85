// The figures of the analysis: the statistics line on the upper message
// line, the final OutFile table size, and the savings report box.
#include "program/symbols/figures.h"
#include "program/ground/run_state.h"
#include "program/screen/layouts.h"
#include "program/screen/numbers.h"
#include "program/symbols/duplicates.h"

namespace {

constexpr uint16_t entry_count_at = 21; // in statistics_line's text
constexpr uint16_t duplicates_at = 40;
constexpr uint16_t report_box_records = 12;
constexpr uint16_t report_field_count = 5;

void show_number_in(ScreenRecord *field, uint32_t value) {
  number_to_text(static_cast<int32_t>(value), 10);
  place_number(text_of(field));
  show_record(field);
}

} // namespace

void show_statistics() {
  char *text = text_of(state.statistics_line);
  number_to_text(state.entries_seen, 10);
  // The count's NUL becomes a blank, so the line runs on to "Duplicates:".
  *place_number(text + entry_count_at) = ' ';
  number_to_text(state.duplicate_count, 10);
  place_number(text + duplicates_at);
  show_record(state.statistics_line);
  show_byte_count(state.unique_count, state.outfile_table_size_field);
}

ReportFigures report_figures() {
  return ReportFigures{state.duplicate_count,
                       paragraphs_to_bytes(state.entries_seen),
                       paragraphs_to_bytes(state.unique_count),
                       paragraphs_to_bytes(state.duplicate_count),
                       paragraphs_to_bytes(state.duplicate_count)};
}

void show_report() {
  show_records(state.report_box, report_box_records);
  const ReportFigures figures = report_figures();
  const uint32_t values[report_field_count] = {
      figures.duplicates, figures.table_bytes, figures.packed_table_bytes,
      figures.exe_bytes_saved, figures.memory_bytes_saved};
  // Every field is found before any is filled: a number's NUL inside a
  // field's text would end that record early for a walk of the table.
  ScreenRecord *fields[report_field_count];
  for (uint16_t i = 0; i < report_field_count; ++i)
    fields[i] = record_at(state.report_fields, i);
  for (uint16_t i = 0; i < report_field_count; ++i)
    show_number_in(fields[i], values[i]);
}

void analyse_symbols() {
  find_duplicates();
  show_statistics();
  show_report();
}
