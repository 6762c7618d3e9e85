// One program's part of the report, made where the program is analysed
// and taken, in the programs' order, by the report's writer.
#pragma once

#include <stddef.h>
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

// A part through a pipe from a worker to the report, in one write: false
// on an error, or where the pipe's reader has gone.
bool send_part(int fd, const ProgramPart &part);

// A part as the report takes it from the pipe, a piece at a time: a
// worker that stops in the middle of a large part (the pipe holds only so
// much) must not hold the report in a read of the rest.
class PartInPieces {
public:
  // The bytes still to come: its header's first, then its texts'; 0 once
  // it is whole.
  size_t missing() const;
  void add(const char *bytes, size_t count);
  // The whole part; it begins again with none.
  ProgramPart take();

private:
  std::string bytes_;
};
// The size of what stands before a part's texts: a worker of another form
// of them is not taken.
size_t part_header_bytes();
