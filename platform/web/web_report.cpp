#include "platform/web/web_report.h"

#include "platform/emulated_pc/emulated_pc.h"
#include "platform/emulated_pc/quiet_backends.h"
#include "platform/emulated_pc/run_to_exit.h"
#include "report/kind_refusal.h"
#include "report/output_forms.h"
#include "report/run_figures.h"

namespace {

// As kvnx-report's analyse_program takes a file of its current directory:
// what the file is first, from its bytes, and a file that is not to be run
// gets its row without a run; the program gets its name as its command
// line, LZEXE 0.91 programs unpacked.
ProgramReport analyse(const std::string &name, PcSettings settings,
                      HostFiles &files) {
  if (auto refusal = tail_refusal(name))
    return refused_program(name, *refusal, ErrorReason::failed);
  uint64_t file_bytes = 0;
  const std::optional<ProgramKind> found =
      kind_of_file("/" + name, files, &file_bytes);
  if (!found)
    return refused_program(name, "cannot read the file",
                           ErrorReason::unreadable);
  if (auto refusal = kind_refusal(*found, true)) {
    ProgramReport refused =
        refused_program(name, *refusal, reason_of_kind(*found));
    name_row(refused, found->kind, found->packer);
    return refused;
  }
  settings.unpack = true;
  NoWaits clock;
  NoScreen screen;
  NoSound sound;
  EmulatedPc pc(without_waits(settings), name, "/",
                PcBackends{files, clock, screen, sound});
  ProgramReport report;
  report.path = name;
  const int code = run_to_exit(pc, sound);
  take_outcome(report, code, pc, true, *found, file_bytes);
  name_row(report, reported_kind(found->kind, report.ok), found->packer);
  return report;
}

} // namespace

WebReport report_programs(const std::vector<std::string> &names,
                          const PcSettings &settings, HostFiles &files) {
  WebReport out{form_opening(OutputForm::table, View::programs),
                form_opening(OutputForm::json, View::programs)};
  Totals totals;
  for (size_t i = 0; i < names.size(); ++i) {
    const ProgramReport report = analyse(names[i], settings, files);
    totals.add(report);
    out.table += form_program(OutputForm::table, report, false);
    if (i != 0)
      out.json += form_separator(OutputForm::json);
    out.json += form_program(OutputForm::json, report, true);
  }
  out.table += form_closing(OutputForm::table, View::programs, totals, 0);
  out.json += form_closing(OutputForm::json, View::programs, totals, 0);
  return out;
}
