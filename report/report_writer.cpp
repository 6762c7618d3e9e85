/*
 * Turns the parts of analysed programs into rows, symbol counts and totals. Call begin(), then
 * take() for each part, then finish(). A part's row is written directly, held for sorting, or, in
 * the symbols view, replaced by its packed repeats, which are merged by name. finish() writes what
 * was held or merged, then the closing with the totals.
 */
#include "report/report_writer.h"

#include <string.h>

#include <algorithm>

namespace {

void put_u32(std::string &out, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    out += char(value >> (8 * i));
}

// Lowest byte first, as put_u32 writes it. The cast to uint8_t keeps a negative char from setting
// the higher bits.
uint32_t get_u32(const std::string &in, size_t at) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i)
    value |= uint32_t(uint8_t(in[at + i])) << (8 * i);
  return value;
}

} // namespace

// Each record is a length byte, the name, and four bytes for the copies beyond the first, so a
// count must be at least 1. "MAIN" counted 3 times takes 9 bytes: 4, the name, then 2, 0, 0, 0.
std::string pack_repeats(const std::vector<Repeat> &repeats) {
  std::string packed;
  for (const Repeat &repeat : repeats) {
    packed += char(repeat.name.size()); // at most 10
    packed += repeat.name;
    put_u32(packed, repeat.count - 1);
  }
  return packed;
}

uint64_t sort_figure(const ProgramReport &report, SortField field) {
  const ReportFigures &f = report.figures;
  switch (field) {
  case SortField::load_size:
    return uint64_t(report.load_size);
  case SortField::entries:
    return report.entries;
  case SortField::duplicates:
    return f.duplicates;
  case SortField::table_bytes:
    return f.table_bytes;
  case SortField::packed_table_bytes:
    return f.packed_table_bytes;
  case SortField::exe_bytes_saved:
    return f.exe_bytes_saved;
  case SortField::memory_bytes_saved:
    return f.memory_bytes_saved;
  default:
    return 0;
  }
}

// Options, output and complaint function are held by reference and must outlive the writer.
ReportWriter::ReportWriter(const ReportOptions &options, ReportOutput &out,
                           const Complain &complain)
    : options_(options), out_(out), complain_(complain) {}

void ReportWriter::begin() {
  out_.write(form_opening(options_.form, options_.view));
}

void ReportWriter::write_row(const std::string &text) {
  if (rows_++ != 0)
    out_.write(form_separator(options_.form));
  out_.write(text);
}

bool ReportWriter::take(const ProgramPart &part, const std::string &path) {
  // Such a part adds nothing to the totals, rows or complaints.
  if (part.left_out)
    return !out_.failed();
  totals_.add(part.totals);
  // A file that is simply another kind of program is only counted, after
  // the rows.
  if (!part.complaint.empty() &&
      reason_class(part.reason) != ReasonClass::other_kind)
    complain_(part.complaint);
  // The symbols view comes first, so --sort has no effect on it.
  if (options_.view == View::symbols)
    add_repeats(part.repeats);
  else if (options_.sort != SortField::none)
    held_.push_back(
        HeldRow{path, part.totals.errors == 0, part.sort_figure, part.text});
  else
    write_row(part.text);
  return !out_.failed();
}

// One program's repeats, added to the names: a name that stands at two
// addresses in one program is one program, with the copies of both.
void ReportWriter::add_repeats(const std::string &packed) {
  std::map<std::string, uint64_t> mine;
  for (size_t at = 0; at < packed.size();) {
    const size_t length = uint8_t(packed[at]);
    const std::string name = packed.substr(at + 1, length);
    mine[name] += get_u32(packed, at + 1 + length);
    // Steps over length byte, name and number: for a four-letter name from 0 to 9.
    at += 1 + length + 4;
  }
  for (const auto &[name, copies] : mine) {
    SymbolCount &count = names_[name];
    ++count.programs;
    count.copies += copies;
  }
}

void ReportWriter::finish() {
  if (options_.sort == SortField::path)
    std::stable_sort(
        held_.begin(), held_.end(),
        [](const HeldRow &a, const HeldRow &b) { return a.path < b.path; });
  else
    std::stable_sort(held_.begin(), held_.end(),
                     [](const HeldRow &a, const HeldRow &b) {
                       // Programs with figures 5 and 9 and an error row come out as 9, 5, error;
                       // equal figures keep the order in which they were taken.
                       return a.ok != b.ok ? a.ok : a.figure > b.figure;
                     });
  for (const HeldRow &row : held_)
    write_row(row.text);
  held_.clear();
  std::vector<SymbolTotal> symbols;
  for (const auto &[name, count] : names_)
    symbols.push_back(SymbolTotal{name, count.programs, count.copies});
  // Largest first; the names in byte order among equals.
  std::stable_sort(symbols.begin(), symbols.end(),
                   [](const SymbolTotal &a, const SymbolTotal &b) {
                     return a.copies > b.copies;
                   });
  for (const SymbolTotal &symbol : symbols)
    write_row(form_symbol(options_.form, symbol));
  out_.write(
      form_closing(options_.form, options_.view, totals_, symbols.size()));
}
