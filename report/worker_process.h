// The workers that analyse programs for the report, each a process of its
// own: the program code keeps one static run state, and a program that
// brings its analysis down (a fault, the system out of memory, a run that
// never ends) takes only its worker with it. A worker is the report's own
// binary started again as a worker; it is given the paths of programs one
// after another and sends back their parts in that order, so that it holds
// nothing of the rest of the run however many programs are found. It may be
// given the next paths while it analyses one: the pipe that carries them
// must hold 4096 bytes of them without waiting for the worker. This is all
// the report asks of the host's processes.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "report/program_part.h"

// What a read of a worker's part found.
enum class PartRead {
  whole,   // the part is all there
  not_yet, // some of it is still to come
  ended,   // the worker ended without sending it
};

// Reads into `coming` what has come of a worker's part, by `read_now`: at
// most the bytes it is asked for, without waiting; 0 where none have come
// yet, less at the pipe's end. No more than the part is read: the next
// one's bytes stay in the pipe, where the report's wait sees them.
template <class ReadNow>
PartRead read_in_pieces(PartInPieces &coming, ProgramPart &part,
                        ReadNow read_now) {
  for (;;) {
    const size_t missing = coming.missing();
    if (missing == 0) {
      part = coming.take();
      return PartRead::whole;
    }
    char block[1 << 16];
    const long got =
        read_now(block, missing < sizeof block ? missing : sizeof block);
    if (got == 0)
      return PartRead::not_yet;
    if (got < 0)
      return PartRead::ended;
    coming.add(block, size_t(got));
  }
}

class WorkerProcess {
public:
  virtual ~WorkerProcess() = default;
  // Gives it the program at `path`; false when it can take none (it has
  // ended).
  virtual bool give(const std::string &path) = 0;
  // Takes what has come of the part of the program it analyses, once
  // wait_for_workers said something has, without waiting for the rest:
  // a worker stopped in the middle of a part is then ended at its time
  // limit like any other. The part is in `part` once `whole`; the next
  // one's is read by the next call, which says `not_yet` where none of it
  // has come.
  virtual PartRead read_part(ProgramPart &part) = 0;
  // Ends it at once and waits until it is gone.
  virtual void end() = 0;
  // What wait_for_workers waits on.
  virtual intptr_t handle() const = 0;
};

// A fresh worker, started with `options`, the words that shape its parts
// (see worker_arguments); null when none can be started.
std::unique_ptr<WorkerProcess>
start_worker(const std::vector<std::string> &options);

// Waits up to `ms` milliseconds (-1: as long as it takes) until one or
// more of `busy` have some of a part to read or have ended; returns their
// places in `busy`, none when the time ran out.
std::vector<size_t> wait_for_workers(const std::vector<WorkerProcess *> &busy,
                                     int ms);

// Ends every worker at once; safe in a signal handler.
void end_workers_at_once();

// The cores this process may run on.
unsigned available_cores();
