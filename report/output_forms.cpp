/*
 * Turns program reports, symbol totals and sums into text and returns it as strings; nothing here
 * writes to a file. A run goes form_opening, then one form_program or form_symbol per row with
 * form_separator between rows, then form_closing, and joining those strings gives the whole
 * report. Each of these switches on the form and hands the work to helpers in the unnamed
 * namespace. The Totals given to form_closing is gathered beforehand through Totals::add, so the
 * rows need not be kept. The opening and closing must be asked for with the same form and view,
 * since the JSON brackets and the table columns run across both.
 */
#include "report/output_forms.h"

#include <stdio.h>

#include <algorithm>

#include "common/text_forms.h"

// A failed program raises only programs, errors and the count of its reason; its figures are left
// out of the sums. After three good programs and one failed one, programs is 4 and errors is 1.
// The directory and same-file counts are not touched here.
void Totals::add(const ProgramReport &report) {
  ++programs;
  if (!report.ok) {
    ++errors;
    // The reason serves as the index, so its value must stay below reason_count.
    ++reasons[size_t(report.reason)];
    return;
  }
  entries += report.entries;
  duplicates += report.figures.duplicates;
  table_bytes += report.figures.table_bytes;
  packed_table_bytes += report.figures.packed_table_bytes;
  exe_bytes_saved += report.figures.exe_bytes_saved;
  memory_bytes_saved += report.figures.memory_bytes_saved;
}

// Joins two partial sums. Every field of Totals is named here by hand, so a new field needs its
// own line or it is lost whenever sums are joined.
void Totals::add(const Totals &other) {
  programs += other.programs;
  errors += other.errors;
  directory_errors += other.directory_errors;
  same_file_paths += other.same_file_paths;
  entries += other.entries;
  duplicates += other.duplicates;
  table_bytes += other.table_bytes;
  packed_table_bytes += other.packed_table_bytes;
  exe_bytes_saved += other.exe_bytes_saved;
  memory_bytes_saved += other.memory_bytes_saved;
  for (size_t i = 0; i < reason_count; ++i)
    reasons[i] += other.reasons[i];
}

// Each failed report adds one to errors and one to a single reason, so with sums made by add, the
// results for all the classes together equal errors.
uint64_t Totals::errors_of(ReasonClass kind) const {
  uint64_t count = 0;
  for (size_t i = 0; i < reason_count; ++i)
    if (reason_class(ErrorReason(i)) == kind)
      count += reasons[i];
  return count;
}

// `classes` only filters. The order comes from walking the reasons by index, whatever order the
// classes are given in. Reasons with a zero count are passed over, so the result is empty when
// nothing matches.
std::string reason_summary(const Totals &totals,
                           std::initializer_list<ReasonClass> classes) {
  std::string list;
  for (size_t i = 0; i < reason_count; ++i) {
    const ReasonClass kind = reason_class(ErrorReason(i));
    if (totals.reasons[i] == 0 ||
        std::find(classes.begin(), classes.end(), kind) == classes.end())
      continue;
    // The comma depends on what has been written rather than on i, because the first reason listed
    // may come after several skipped ones.
    if (!list.empty())
      list += ", ";
    list += std::to_string(totals.reasons[i]);
    list += ' ';
    list += reason_word(ErrorReason(i));
  }
  return list;
}

// The classes are named one by one: a reason whose class is not in this list is left out of the
// text, though errors still counts it.
std::string reason_summary(const Totals &totals) {
  return reason_summary(totals, {ReasonClass::other_kind, ReasonClass::unread,
                                 ReasonClass::failure});
}

namespace {

// These words go into the JSON and CSV forms, where programs that read the report may compare
// them; the table uses the shorter ones of overlay_word.
const char *startup_name(StartupPlace place) {
  switch (place) {
  case StartupPlace::behind_manager:
    return "behind_manager";
  case StartupPlace::overlay_area:
    return "overlay_area";
  default:
    return "entry_point";
  }
}

const char *revision_name(StartupRevision revision) {
  return revision == StartupRevision::later ? "later" : "earlier";
}

std::string address_text(FarPtr address) {
  // Two halves of four digits, the colon and the closing NUL take 10 characters. Segment 1Ah with
  // offset 2F0h gives "001A:02F0".
  char text[12];
  snprintf(text, sizeof text, "%04X:%04X", address.segment, address.offset);
  return text;
}

std::string number(uint64_t value) { return std::to_string(value); }

// Only a count of exactly 1 takes the singular, so zero reads "0 programs".
std::string counted(uint64_t count, const char *one, const char *many) {
  return number(count) + " " + (count == 1 ? one : many);
}

// `field` after blanks that make it `width` characters, or before them;
// a longer field stays whole. A row's columns are made so rather than by a
// format string, which takes longer than the rest of a small program's row.
void right_aligned(std::string &line, const std::string &field, size_t width) {
  // The sizes are unsigned, so without this test a field longer than the column would make the
  // subtraction wrap round to a huge number of blanks.
  if (field.size() < width)
    line.append(width - field.size(), ' ');
  line += field;
}

void left_aligned(std::string &line, const std::string &field, size_t width) {
  line += field;
  if (field.size() < width)
    line.append(width - field.size(), ' ');
}

// The table: the figures in columns of fixed width and the path last, so
// that each line can be written before the longest path is known.
std::string table_line(const std::string &load, const std::string &entries,
                       const std::string &duplicates, const std::string &table,
                       const std::string &packed, const std::string &saved,
                       const std::string &overlay, const std::string &path) {
  // Holds a reference, not a copy. The strings are the caller's arguments and outlive the loop.
  struct Figure {
    const std::string &text;
    size_t width;
  };
  std::string line;
  // The six figures take 66 characters and their blanks 6; the blank before the overlay word, its
  // 8 columns, the blank after it and the newline add 11. That makes 83 besides the path, so 96
  // spares a second allocation unless fields run well over their widths.
  line.reserve(96 + path.size());
  for (const Figure &figure :
       {Figure{load, 10}, Figure{entries, 8}, Figure{duplicates, 11},
        Figure{table, 12}, Figure{packed, 13}, Figure{saved, 12}}) {
    right_aligned(line, figure.text, figure.width);
    line += ' ';
  }
  line += ' ';
  left_aligned(line, overlay, 8);
  line += ' ';
  line += path;
  line += '\n';
  return line;
}

// Only rows of good programs use this word; an error row leaves the column blank.
const char *overlay_word(const ProgramReport &report) {
  switch (report.startup) {
  case StartupPlace::behind_manager:
    return "manager";
  case StartupPlace::overlay_area:
    return "overlay";
  default:
    return "no";
  }
}

// `form` turns each module name into its final text, so one loop serves both the table (plain
// text) and JSON (quoted strings). The separator stands between names only, and no modules give an
// empty string.
std::string modules_list(const Repeat &repeat, const char *separator,
                         std::string (*form)(const std::string &)) {
  std::string list;
  for (size_t i = 0; i < repeat.modules.size(); ++i) {
    if (i)
      list += separator;
    list += form(repeat.modules[i]);
  }
  return list;
}

// cp437_text comes first, as it does for names in the table and CSV, so that a name reads the same
// in each form.
std::string as_json(const std::string &name) {
  return json_string(cp437_text(name));
}

// One indented line per repeat, placed under the program's own row. An empty name is shown as
// "(empty)", as otherwise the column would look as if it had been left out.
std::string table_repeats(const ProgramReport &report) {
  std::string lines;
  for (const Repeat &repeat : report.repeats) {
    const std::string name =
        repeat.name.empty() ? "(empty)" : cp437_text(repeat.name);
    // The count, the address and the blanks take 32 characters, which leaves 63 bytes for the
    // name; snprintf cuts off what is beyond that. The list of modules has no fixed limit, so it
    // is added outside the buffer.
    char line[96];
    snprintf(line, sizeof line, "%18ux  %s  %-10s", repeat.count,
             address_text(repeat.address).c_str(), name.c_str());
    lines += line + std::string("  in ") +
             modules_list(repeat, ", ", cp437_text) + "\n";
  }
  return lines;
}

// A failed program keeps the columns: "error" stands under the load size, the other figures are
// blank, and the message follows the path after a colon. It returns before the repeats are looked
// at.
std::string table_program(const ProgramReport &report, bool repeats) {
  const std::string path = shown_path(report.path);
  if (!report.ok)
    return table_line("error", "", "", "", "", "", "",
                      path + ": " + shown_path(report.message));
  const ReportFigures &f = report.figures;
  std::string line = table_line(
      std::to_string(report.load_size), number(report.entries),
      number(f.duplicates), number(f.table_bytes), number(f.packed_table_bytes),
      number(f.exe_bytes_saved), overlay_word(report), path);
  return repeats ? line + table_repeats(report) : line;
}

// "N programs, E errors (by reason), D directories not searched".
std::string programs_counted(const Totals &t) {
  // A count of zero drops its whole clause, so a run without trouble reads just "5 programs",
  // while one failure gives "5 programs, 1 error (1 truncated)".
  std::string what = counted(t.programs, "program", "programs");
  if (t.errors != 0)
    what += ", " + counted(t.errors, "error", "errors") + " (" +
            reason_summary(t) + ")";
  if (t.directory_errors != 0)
    what += ", " + counted(t.directory_errors, "directory not searched",
                           "directories not searched");
  if (t.same_file_paths != 0)
    what += ", " + counted(t.same_file_paths, "path to a file already reported",
                           "paths to files already reported");
  return what;
}

// The load size and overlay columns are blank because Totals keeps no sum for them. The text goes
// last, in the path's place, where its length disturbs no column.
std::string table_total(const Totals &t) {
  const std::string what = "total: " + programs_counted(t);
  return table_line("", number(t.entries), number(t.duplicates),
                    number(t.table_bytes), number(t.packed_table_bytes),
                    number(t.exe_bytes_saved), "", what);
}

// The view by symbol: the bytes first, then the copies and the programs,
// and the name last, in the table's manner.
std::string table_symbol_line(const std::string &bytes,
                              const std::string &copies,
                              const std::string &programs,
                              const std::string &name) {
  // Within their widths the three figures and the blanks take 35 characters. The name is joined on
  // outside the buffer, so its length is not limited here.
  char line[64];
  snprintf(line, sizeof line, "%12s %10s %9s  ", bytes.c_str(), copies.c_str(),
           programs.c_str());
  return line + name + "\n";
}

std::string table_symbols_header() {
  return table_symbol_line("BYTES", "COPIES", "PROGRAMS", "SYMBOL");
}

std::string table_symbol(const SymbolTotal &s) {
  return table_symbol_line(number(s.bytes()), number(s.copies),
                           number(s.programs),
                           s.name.empty() ? "(empty)" : cp437_text(s.name));
}

// The copies of all the symbols are the duplicates of all the programs.
std::string table_symbols_total(const Totals &t, size_t rows) {
  // The bytes use the same product as SymbolTotal::bytes(), so the total agrees with the rows. The
  // PROGRAMS column stays blank because a program counts in the row of each name it repeats, and
  // adding those up would count it more than once.
  return table_symbol_line(number(t.duplicates * sizeof(SymbolEntry)),
                           number(t.duplicates), "",
                           "total: " + counted(rows, "symbol", "symbols") +
                               " in " + programs_counted(t));
}

// The fields come without braces, because form_symbol puts a "type" field before them in JSON
// Lines but not in the JSON document.
std::string json_symbol(const SymbolTotal &s) {
  return "\"name\": " + as_json(s.name) +
         ", \"programs\": " + number(s.programs) +
         ", \"copies\": " + number(s.copies) +
         ", \"bytes\": " + number(s.bytes());
}

// The column order must match the order in which csv_symbol writes its values.
constexpr const char *csv_symbols_header = "name,programs,copies,bytes\n";

// An empty name stays an empty field here; "(empty)" is for the table alone, since a program
// reading the CSV could take it for a real name.
std::string csv_symbol(const SymbolTotal &s) {
  return csv_field(cp437_text(s.name)) + "," + number(s.programs) + "," +
         number(s.copies) + "," + number(s.bytes()) + "\n";
}

// The document puts each repeat on a line of its own; a JSON Lines record
// is one line.
std::string json_repeats(const ProgramReport &report, bool one_line) {
  // In the document each repeat starts with a newline and six blanks, so its separator is a bare
  // comma; on one line the separator carries the blank itself.
  const char *const before = one_line ? "" : "\n      ";
  std::string list = ", \"repeats\": [";
  for (size_t i = 0; i < report.repeats.size(); ++i) {
    const Repeat &r = report.repeats[i];
    list += std::string(i ? (one_line ? ", " : ",") : "") + before +
            "{\"name\": " + as_json(r.name) + ", \"bytes\": \"" +
            hex_bytes(r.bytes, sizeof r.bytes) + "\", \"address\": \"" +
            address_text(r.address) + "\", \"count\": " + number(r.count) +
            ", \"modules\": [" + modules_list(r, ", ", as_json) + "]}";
  }
  // With no repeats the bracket closes at once and gives "[]", without a line of its own in either
  // layout.
  return list + (report.repeats.empty() || one_line ? "]" : "\n    ]");
}

// The figures that a program and the total share.
std::string json_figures(uint64_t entries, const Totals &f) {
  // Takes a Totals so that the total and a single program share one list of fields; json_program
  // first puts its report into a Totals of its own.
  return "\"entries\": " + number(entries) +
         ", \"duplicates\": " + number(f.duplicates) +
         ", \"table_bytes\": " + number(f.table_bytes) +
         ", \"packed_table_bytes\": " + number(f.packed_table_bytes) +
         ", \"exe_bytes_saved\": " + number(f.exe_bytes_saved) +
         ", \"memory_bytes_saved\": " + number(f.memory_bytes_saved);
}

// A word of the row, or null where there is none.
std::string json_word(const std::string &word) {
  // The word is put between the quotes as it stands, with no escaping, so it must hold no quote,
  // backslash or control character. Free text such as a message goes through json_string instead.
  return word.empty() ? "null" : "\"" + word + "\"";
}

std::string json_kind(const ProgramReport &report) {
  return ", \"kind\": " + json_word(report.kind) +
         ", \"packer\": " + json_word(report.packer);
}

// With --packable: true, or the word of kvnx-pack's refusal.
std::string json_packable(const ProgramReport &report) {
  // There are three cases: unset means the question was not asked and gives no field, an empty
  // word gives true without quotes, and any other word is given as a string. A reader can thus
  // tell "not checked" from a refusal.
  if (!report.packable)
    return "";
  return ", \"packable\": " +
         (report.packable->empty() ? "true" : json_word(*report.packable));
}

// The path, and where it is not valid UTF-8 (so that its string cannot
// tell it from another), its bytes as well.
std::string json_path(const std::string &path) {
  std::string fields = "\"path\": " + json_string(path);
  if (!is_valid_utf8(path))
    fields +=
        ", \"path_bytes\": \"" +
        hex_bytes(reinterpret_cast<const uint8_t *>(path.data()), path.size()) +
        "\"";
  return fields;
}

// The program's fields, with no braces around them.
std::string json_program(const ProgramReport &report, bool repeats,
                         bool one_line) {
  // Both kinds of object start with the path and carry the status, kind and packer. An error has a
  // reason and a message in place of the figures, so a reader must look at "status" before
  // expecting them.
  std::string object = json_path(report.path);
  if (!report.ok)
    return object + ", \"status\": \"error\", \"reason\": \"" +
           reason_word(report.reason) + "\"" + json_kind(report) +
           json_packable(report) +
           ", \"message\": " + json_string(report.message);
  // A Totals of just this program: the report is ok at this point, so add() brings its figures
  // over onto zeros.
  Totals figures;
  figures.add(report);
  object += ", \"status\": \"ok\"" + json_kind(report) + json_packable(report) +
            ", \"load_size\": " + std::to_string(report.load_size) + ", " +
            json_figures(report.entries, figures) +
            ", \"overlaid\": " + (report.overlaid ? "true" : "false") +
            ", \"startup_code\": \"" + startup_name(report.startup) +
            "\", \"startup_revision\": \"" + revision_name(report.revision) +
            "\"";
  return object + (repeats ? json_repeats(report, one_line) : "");
}

// The errors by reason: only the reasons met, in the list's order.
std::string json_reasons(const Totals &t) {
  // An object still empty means no comma is due, whichever index is reached first. With no errors
  // the result is "{}", so the field is present in each total.
  std::string object;
  for (size_t i = 0; i < reason_count; ++i)
    if (t.reasons[i] != 0)
      object += std::string(object.empty() ? "" : ", ") + "\"" +
                reason_word(ErrorReason(i)) + "\": " + number(t.reasons[i]);
  return "{" + object + "}";
}

// The total's fields, with no braces around them.
std::string json_total(const Totals &t) {
  // The number of good programs is derived, not stored. It cannot wrap below zero as long as the
  // sums come from add, which raises programs for every report and errors only for some of them.
  return "\"programs\": " + number(t.programs) +
         ", \"ok\": " + number(t.programs - t.errors) +
         ", \"errors\": " + number(t.errors) +
         ", \"directory_errors\": " + number(t.directory_errors) +
         ", \"same_file_paths\": " + number(t.same_file_paths) + ", " +
         json_figures(t.entries, t) + ", \"reasons\": " + json_reasons(t);
}

// Sixteen columns, and both branches of csv_program must fill them in this order. A new column
// needs a value in the good row and one more comma in the error row.
constexpr const char *csv_header =
    "path,status,reason,message,load_size,entries,duplicates,table_bytes,"
    "packed_table_bytes,exe_bytes_saved,memory_bytes_saved,overlaid,"
    "startup_code,startup_revision,kind,packer\n";

std::string csv_program(const ProgramReport &report) {
  std::string line = csv_field(report.path);
  // Ends both sorts of row. It brings its own leading comma and the newline.
  const std::string kind = "," + report.kind + "," + report.packer + "\n";
  // Ten columns, from load_size to startup_revision, have no value in an error row. The ten commas
  // here and the one that starts `kind` enclose those ten empty fields. In a good row it is reason
  // and message that are empty, hence the three commas after "ok".
  if (!report.ok)
    return line + ",error," + reason_word(report.reason) + "," +
           csv_field(report.message) + ",,,,,,,,,," + kind;
  const ReportFigures &f = report.figures;
  return line + ",ok,,," + std::to_string(report.load_size) + "," +
         number(report.entries) + "," + number(f.duplicates) + "," +
         number(f.table_bytes) + "," + number(f.packed_table_bytes) + "," +
         number(f.exe_bytes_saved) + "," + number(f.memory_bytes_saved) + "," +
         (report.overlaid ? "true" : "false") + "," +
         startup_name(report.startup) + "," + revision_name(report.revision) +
         kind;
}

} // namespace

// The JSON opening leaves an object and an array open, which form_closing ends. The JSON Lines
// opening is a whole record in itself.
std::string form_opening(OutputForm form, View view) {
  const bool symbols = view == View::symbols;
  switch (form) {
  case OutputForm::json:
    return "{\n  \"schema\": " + number(report_schema) + ",\n  \"" +
           (symbols ? "symbols" : "programs") + "\": [";
  case OutputForm::jsonl:
    return "{\"type\": \"report\", \"schema\": " + number(report_schema) +
           "}\n";
  case OutputForm::csv:
    return symbols ? csv_symbols_header : csv_header;
  default:
    return symbols ? table_symbols_header()
                   : table_line("LOAD SIZE", "ENTRIES", "DUPLICATES",
                                "TABLE BYTES", "PACKED BYTES", "BYTES SAVED",
                                "OVERLAY", "PROGRAM");
  }
}

// `repeats` has no effect in CSV, whose rows have no column for them. A JSON row starts with its
// newline and ends without one, so that the separator's comma falls right after the brace.
std::string form_program(OutputForm form, const ProgramReport &report,
                         bool repeats) {
  switch (form) {
  case OutputForm::json:
    return "\n    {" + json_program(report, repeats, false) + "}";
  case OutputForm::jsonl:
    return "{\"type\": \"program\", " + json_program(report, repeats, true) +
           "}\n";
  case OutputForm::csv:
    return csv_program(report);
  default:
    return table_program(report, repeats);
  }
}

std::string form_symbol(OutputForm form, const SymbolTotal &symbol) {
  switch (form) {
  case OutputForm::json:
    return "\n    {" + json_symbol(symbol) + "}";
  case OutputForm::jsonl:
    return "{\"type\": \"symbol\", " + json_symbol(symbol) + "}\n";
  case OutputForm::csv:
    return csv_symbol(symbol);
  default:
    return table_symbol(symbol);
  }
}

// Ask for it between two rows, never after the last, as JSON allows no comma before the closing
// bracket. The other forms end each row with a newline and need nothing more.
std::string form_separator(OutputForm form) {
  return form == OutputForm::json ? "," : "";
}

// CSV ends without a total, so every line after its header is a row of the same kind.
// `symbol_rows` is used only by the table in the view by symbol.
std::string form_closing(OutputForm form, View view, const Totals &totals,
                         size_t symbol_rows) {
  switch (form) {
  case OutputForm::json:
    return "\n  ],\n  \"total\": {" + json_total(totals) + "}\n}\n";
  case OutputForm::jsonl:
    return "{\"type\": \"total\", " + json_total(totals) + "}\n";
  case OutputForm::csv:
    return "";
  default:
    return view == View::symbols ? table_symbols_total(totals, symbol_rows)
                                 : table_total(totals);
  }
}
