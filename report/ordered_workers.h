// Many programs analysed on every core. The program code keeps one static
// run state, so each worker is a process of its own with its own emulated
// PC; it takes every n-th program and sends each part back through its
// pipe. A worker that dies (a signal, the system out of memory) loses no
// program: a fresh one takes over where it stopped. The parts are taken from
// the pipes in turn, so they come in the programs' order whatever the number of
// workers, and a pipe that is full holds its worker back: the memory held does
// not grow with the count.
#pragma once

#include <stddef.h>

#include <functional>
#include <string>
#include <vector>

#include "report/output_forms.h"

struct ProgramPart {
  Totals totals;            // what the program adds to the total
  std::string text;         // its part of the output
  std::string complaint;    // its line for standard error, or ""
  std::string repeats;      // with --by-symbol: its repeats, pack_repeats'
  uint64_t sort_figure = 0; // with --sort: the figure it is sorted by
};

using PartMaker = std::function<ProgramPart(size_t index)>;
// Takes the part of each index in order; false stops the work.
using PartTaker = std::function<bool(const ProgramPart &part)>;

// Makes the parts of 0 to count - 1 in `workers` processes (in this one
// when 1), and hands them to `take` in order. A worker that ends without
// sending a part is followed by a fresh one that makes it again; a part
// that ends two workers in turn is made by `lost` in this process.
void make_parts_in_order(size_t count, unsigned workers, const PartMaker &make,
                         const PartMaker &lost, const PartTaker &take);

#ifdef _WIN32
// On Windows a worker is this program started again, with "--worker FIRST"
// before `args`, in a job object that ends the workers with the report.
// It is sent `list` on its standard input, from which it knows the
// programs, and sends its parts back on its standard output.
void start_workers_as(std::vector<std::string> args, std::string list);
// The worker's side: the parts of first, first + step... below count,
// sent on standard output until the report stops taking them.
int work_as_worker(size_t first, size_t step, size_t count,
                   const PartMaker &make);
#endif

// Ends every worker with SIGKILL; safe in a signal handler.
void end_workers_at_once();

// The cores this process may run on.
unsigned available_cores();
