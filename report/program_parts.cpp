/*
 * Turns the analysis of one program into the part that the report's writer takes. A report is
 * first tested against the kinds asked for, then counted in the totals and put into words or
 * packed repeats, depending on the view. An exception during analysis takes the same path as an
 * ordinary error row.
 */
#include "report/program_parts.h"

#include <stdlib.h>

#include "platform/host/posix_files.h"
#include "report/report_writer.h"
#include "common/text_forms.h"

namespace {

// A variable set to nothing gives "", which stays distinct from one that is not set.
std::optional<std::string> from_environment(const char *name) {
  const char *value = getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

} // namespace

ReportContext report_context(const ReportOptions &options) {
  // The symbols view needs the repeats even when they were not asked for, since part_of() packs
  // them.
  return ReportContext{from_environment, host_current_dir(),
                       options.repeats || options.view == View::symbols,
                       options.unpack, options.packable};
}

bool kind_kept(const ProgramReport &report, const ReportOptions &options) {
  // A file that could not be read has no kind: its row always stands.
  if (options.kinds.empty() || report.kind.empty())
    return true;
  for (const std::string &kind : options.kinds)
    if (kind == report.kind)
      return true;
  return false;
}

ProgramPart part_of(const ProgramReport &report, const ReportOptions &options) {
  ProgramPart part;
  // This comes before the totals, so a program left out is not counted either.
  if (!kind_kept(report, options)) {
    part.left_out = true;
    return part;
  }
  part.reason = report.reason;
  part.totals.add(report);
  if (options.view == View::symbols)
    part.repeats = pack_repeats(report.repeats);
  else
    part.text = form_program(options.form, report, options.repeats);
  if (report.ok)
    part.sort_figure = sort_figure(report, options.sort);
  else
    part.complaint = "kvnx-report: " + shown_path(report.path) + ": " +
                     report.message + " (" + reason_word(report.reason) + ")";
  return part;
}

ProgramPart analysed_part(const std::string &path, ProgramAnalyser &analyser,
                          const ReportOptions &options) {
  try {
    return part_of(analyser.analyse(path), options);
  } catch (const std::exception &error) {
    // The refused report has no kind, so kind_kept() keeps its row whatever kinds are asked for.
    return part_of(
        refused_program(path, std::string("cannot analyse: ") + error.what(),
                        ErrorReason::failed),
        options);
  }
}
