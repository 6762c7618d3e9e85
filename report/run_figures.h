// What the report takes of a program around its run of the program code:
// what the file is, from its own bytes, before the run; the panel's
// figures, read from the run state, or the panel's message after it.
// Nothing here touches the host, so the web page builds the report's rows
// with it too.
#pragma once

#include <stdint.h>

#include <optional>
#include <span>
#include <string>

#include "formats/program_kind.h"
#include "platform/emulated_pc/emulated_pc.h"
#include "platform/emulated_pc/unwatched_run.h"
#include "report/program_report.h"

// The row of the program `path`, as kvnx-report makes it in every front
// end: what the file at host path `program` is, first, from its own bytes;
// a file that is not to be run gets its row without a run; any other is
// run unwatched by `run` with the command tail `tail`, LZEXE 0.91 programs
// unpacked where its settings say so, and the row is taken from the run
// (with `repeats`, the entries that repeat).
ProgramReport program_row(const std::string &path, const std::string &program,
                          const std::string &tail, bool repeats,
                          HostFiles &files, UnwatchedRun &run);
// The same, where the file's first bytes were read already: `start` holds
// them up to kind_bytes_limit (all of them where it is shorter), none
// where the file could not be read.
ProgramReport program_row(const std::string &path,
                          std::optional<std::span<const uint8_t>> start,
                          const std::string &tail, bool repeats,
                          UnwatchedRun &run);

// What the file is, from its own bytes; none where it cannot be read.
// `file_bytes`, where given, is set to the file's length when it was read
// whole, else 0.
std::optional<ProgramKind> kind_of_file(const std::string &path,
                                        HostFiles &files,
                                        uint64_t *file_bytes = nullptr);

// The row's words for what the file is.
void name_row(ProgramReport &report, FileKind kind, Packer packer);

// The run's figures into `report` when it ended with the report box shown
// (`code` 0), else the message and its reason on a file found to be
// `found`; with `repeats`, the entries that repeat. A file of no kind of
// its own, `file_bytes` long (0: not known), is truncated or too large
// only where its header and its table say so inside the file: else it is
// no Summer '87 program.
void take_outcome(ProgramReport &report, int code, const EmulatedPc &pc,
                  bool repeats, const ProgramKind &found,
                  uint64_t file_bytes = 0);
