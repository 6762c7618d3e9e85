#include "platform/web/web_report.h"

#include "platform/emulated_pc/emulated_pc.h"
#include "platform/emulated_pc/run_to_exit.h"
#include "report/output_forms.h"
#include "report/run_figures.h"

namespace {

class NoScreen final : public ScreenOutput {
public:
  void update(const uint8_t *) override {}
  void at_exit(const uint8_t *) override {}
};

class NoSound final : public SoundOutput {
public:
  void speaker(uint64_t, bool, uint32_t) override {}
  void finish(uint64_t) override {}
};

// The program gets its name as the command line, as kvnx-report hands a
// file of the current directory over.
ProgramReport analyse(const std::string &name, const PcSettings &settings,
                      HostFiles &files) {
  if (auto refusal = tail_refusal(name))
    return refused_program(name, without_kvnx_prefix(*refusal));
  NoWaits clock;
  NoScreen screen;
  NoSound sound;
  EmulatedPc pc(without_waits(settings), name, "/",
                PcBackends{files, clock, screen, sound});
  ProgramReport report;
  report.path = name;
  const int code = run_to_exit(pc, sound);
  take_outcome(report, code, pc, true);
  return report;
}

} // namespace

WebReport report_programs(const std::vector<std::string> &names,
                          const PcSettings &settings, HostFiles &files) {
  WebReport out{form_opening(OutputForm::table),
                form_opening(OutputForm::json)};
  Totals totals;
  for (size_t i = 0; i < names.size(); ++i) {
    const ProgramReport report = analyse(names[i], settings, files);
    totals.add(report);
    out.table += form_program(OutputForm::table, report, false, i == 0);
    out.json += form_program(OutputForm::json, report, true, i == 0);
  }
  out.table += form_closing(OutputForm::table, totals);
  out.json += form_closing(OutputForm::json, totals);
  return out;
}
