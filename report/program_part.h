// One program's part of the report, made where the program is analysed
// and taken, in the programs' order, by the report's writer.
#pragma once

#include <stdint.h>

#include <string>

#include "report/output_forms.h"

struct ProgramPart {
  Totals totals;            // what the program adds to the total
  std::string text;         // its part of the output
  std::string complaint;    // its line for standard error, or ""
  std::string repeats;      // with --by-symbol: its repeats, pack_repeats'
  uint64_t sort_figure = 0; // with --sort: the figure it is sorted by
  ErrorReason reason = ErrorReason::none; // an error row's
  bool left_out = false; // not of a kind --kind keeps: no row, no count
};

// A part through a pipe between a worker and the report: false on an
// error, or at the end of the pipe.
bool send_part(int fd, const ProgramPart &part);
bool receive_part(int fd, ProgramPart &part);
// The size of what stands before a part's texts: a worker of another form
// of them is not taken.
size_t part_header_bytes();
