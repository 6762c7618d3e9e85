// What the report says of one program: the figures that the panel shows
// after a run of the program code, or the panel's error message.
#pragma once

#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

#include "program/executable/symbol_table.h"
#include "program/ground/run_records.h"
#include "program/symbols/figures.h"
#include "report/error_reasons.h"

// A distinct entry of the symbol table that occurs more than once.
struct Repeat {
  std::string name; // the name bytes before the first NUL
  uint8_t bytes[10];
  FarPtr address;
  uint32_t count;                   // every occurrence, the first included
  std::vector<std::string> modules; // first names of the modules it is in
};

// Where the chain to the symbol table began.
enum class StartupPlace { entry_point, behind_manager, overlay_area };

struct ProgramReport {
  std::string path; // as given on the command line or found in a directory
  // What the file is and what packed it (formats/program_kind.h): "" where
  // the file was not read, or for no packer.
  std::string kind;
  std::string packer;
  bool ok = false;
  std::string message; // for an error: the panel's text, as UTF-8
  ErrorReason reason = ErrorReason::none;
  int32_t load_size = 0;
  uint32_t entries = 0; // the statistics line's symbol count
  ReportFigures figures{};
  bool overlaid = false;
  StartupPlace startup = StartupPlace::entry_point;
  StartupRevision revision = StartupRevision::earlier;
  std::vector<Repeat> repeats; // with --symbols only
  // With --packable: "" where kvnx-pack packs the program (or finds
  // nothing to pack), otherwise the reason word of its refusal.
  std::optional<std::string> packable;
};

// A program that is reported as an error without being run.
inline ProgramReport refused_program(const std::string &path,
                                     const std::string &message,
                                     ErrorReason reason) {
  ProgramReport report;
  report.path = path;
  report.message = message;
  report.reason = reason;
  return report;
}
