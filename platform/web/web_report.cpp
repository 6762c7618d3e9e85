/*
 * Runs each program to its exit on an emulated PC of its own and gathers the results into one
 * table text and one JSON text. report_programs points the shared WebFiles at one program's
 * folder, analyse reads and runs the program there under the alias, and the folder goes back to
 * the top before the next one. Each report is also added to the totals that both closings take, so
 * the closings come after the loop.
 */
#include "platform/web/web_report.h"

#include "platform/emulated_pc/emulated_pc.h"
#include "platform/emulated_pc/quiet_backends.h"
#include "platform/emulated_pc/run_to_exit.h"
#include "report/kind_refusal.h"
#include "report/output_forms.h"
#include "report/run_figures.h"

namespace {

// As kvnx-report's analyser takes a program: what the file is first, from
// its bytes, and a file that is not to be run gets its row without a run;
// the program is run under the alias, in its own folder.
ProgramReport analyse(const std::string &path, PcSettings settings, bool unpack,
                      WebFiles &files) {
  // The alias names a file only after files.show() has been given the program, so the caller does
  // that first.
  const std::string program = std::string("/") + WebFiles::program_alias;
  uint64_t file_bytes = 0;
  const std::optional<ProgramKind> found =
      kind_of_file(program, files, &file_bytes);
  if (!found)
    return refused_program(path, "cannot read the file",
                           ErrorReason::unreadable);
  if (auto refusal = kind_refusal(*found, unpack)) {
    ProgramReport refused =
        refused_program(path, *refusal, reason_of_kind(*found));
    name_row(refused, found->kind, found->packer);
    return refused;
  }
  // settings is this call's own copy, so the change does not reach the next program.
  settings.unpack = unpack;
  NoWaits clock;
  NoScreen screen;
  NoSound sound;
  EmulatedPc pc(without_waits(settings), WebFiles::program_alias, "/",
                PcBackends{files, clock, screen, sound});
  ProgramReport report;
  report.path = path;
  const int code = run_to_exit(pc, sound);
  take_outcome(report, code, pc, true, *found, file_bytes);
  name_row(report, reported_kind(found->kind, report.ok), found->packer);
  return report;
}

} // namespace

WebReport report_programs(const std::vector<std::string> &paths,
                          const PcSettings &settings, bool unpack,
                          bool fetching, WebFiles &files) {
  WebReport out{form_opening(OutputForm::table, View::programs),
                form_opening(OutputForm::json, View::programs)};
  Totals totals;
  for (size_t i = 0; i < paths.size(); ++i) {
    const auto [folder, name] = folder_and_name(paths[i]);
    // A program to fetch is named by its last part in capitals; an added one keeps its whole path,
    // as TREE/SUB/PROG.EXE with folder TREE/SUB.
    files.show(folder, fetching ? dos_spelling(name) : paths[i]);
    const ProgramReport report = analyse(paths[i], settings, unpack, files);
    files.show("");
    totals.add(report);
    out.table += form_program(OutputForm::table, report, false);
    // The separator goes before each entry but the first, so three programs get two.
    if (i != 0)
      out.json += form_separator(OutputForm::json);
    out.json += form_program(OutputForm::json, report, true);
  }
  out.table += form_closing(OutputForm::table, View::programs, totals, 0);
  out.json += form_closing(OutputForm::json, View::programs, totals, 0);
  return out;
}
