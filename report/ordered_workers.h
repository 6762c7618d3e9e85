// Many programs analysed at once, in worker processes (worker_process.h).
// Each worker holds the one program it analyses and the next ones (the
// next one of large programs, several small ones, their paths at most a
// page), so that it never waits for the report between them, and sends
// their parts in the order given, so that the report knows which one it
// analyses; the parts are handed on in the programs' order whatever the
// number of workers, and only a few programs ahead of the one being
// written are given out, so the memory held does not grow with the count.
// A worker that dies (a signal, the system out of memory) loses no
// program: a fresh one analyses the program it was analysing again, and
// the ones it held are given out again.
// A worker that takes longer than the time allowed is ended and replaced,
// and its program's part says so. Workers are started as the work left
// makes them worth their start (see ordered_workers.cpp), up to `workers`.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <optional>
#include <string>

#include "report/program_part.h"
#include "report/worker_process.h"

// Why a program's part could not come from a worker.
enum class PartLoss {
  crashed,   // its analysis ended two workers in turn
  timed_out, // it took longer than the time allowed
  no_worker, // no worker could be started: it is made in this process
};

struct PartWork {
  size_t count = 0;
  unsigned workers = 1;         // the most at a time
  unsigned timeout_seconds = 0; // 0: no limit
  // The program that a worker analyses for part i, or none where this
  // process makes the part itself with `made_here` (a file refused
  // unread).
  std::function<std::optional<std::string>(size_t i)> program;
  std::function<ProgramPart(size_t i, PartLoss loss)> made_here;
  // The size of program i's file, which the work left is reckoned by;
  // none: each is taken as a program of no bytes.
  std::function<uint64_t(size_t i)> bytes;
  std::function<std::unique_ptr<WorkerProcess>()> start;
};

// Takes the part of each index in order; false stops the work.
using PartTaker = std::function<bool(const ProgramPart &part)>;

// Makes the parts of 0 to work.count - 1 and hands them to `take` in order.
void make_parts_in_order(const PartWork &work, const PartTaker &take);
