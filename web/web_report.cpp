/*
 * Builds the table and the JSON side by side: one program_row result per path feeds both forms and
 * the totals that close them. The programs share a single UnwatchedRun, made before the loop from
 * the settings with the unpack choice applied.
 */
#include "web/web_report.h"

#include "report/output_forms.h"
#include "report/run_figures.h"

WebReport report_programs(const std::vector<std::string> &paths,
                          const PcSettings &settings, bool unpack,
                          bool fetching, WebFiles &files) {
  WebReport out{form_opening(OutputForm::table, View::programs),
                form_opening(OutputForm::json, View::programs)};
  Totals totals;
  PcSettings machine = settings;
  // Set on the copy before the run is constructed from it; the caller's settings stay unchanged.
  machine.unpack = unpack;
  UnwatchedRun run(machine, "/", files);
  // Each program as kvnx-report takes one of a directory: under the alias,
  // in its own folder.
  const std::string program = std::string("/") + WebFiles::program_alias;
  for (size_t i = 0; i < paths.size(); ++i) {
    const auto [folder, name] = folder_and_name(paths[i]);
    files.show(folder, fetching ? dos_spelling(name) : paths[i]);
    const ProgramReport report = program_row(
        paths[i], program, WebFiles::program_alias, true, files, run);
    files.show("");
    totals.add(report);
    out.table += form_program(OutputForm::table, report, false);
    // Goes before each entry but the first, so three programs get two separators and an empty list
    // none.
    if (i != 0)
      out.json += form_separator(OutputForm::json);
    out.json += form_program(OutputForm::json, report, true);
  }
  out.table += form_closing(OutputForm::table, View::programs, totals, 0);
  out.json += form_closing(OutputForm::json, View::programs, totals, 0);
  return out;
}
