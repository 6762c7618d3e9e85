// What one program gives the report, made the same way wherever it is
// made: in a worker, or in the report itself.
#pragma once

#include <string>

#include "report/program_part.h"
#include "report/program_run.h"
#include "report/report_options.h"

// The context of every program's run under these options.
ReportContext report_context(const ReportOptions &options);

// Whether --kind keeps the row of `report`.
bool kind_kept(const ProgramReport &report, const ReportOptions &options);

// The part of a program reported as `report`.
ProgramPart part_of(const ProgramReport &report, const ReportOptions &options);

// The part of the regular file at `path`: its figures, or why it has none.
ProgramPart analysed_part(const std::string &path, ProgramAnalyser &analyser,
                          const ReportOptions &options);
