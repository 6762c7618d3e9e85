// What the report takes of a program around its run of the program code:
// what the file is, from its own bytes, before the run; the panel's
// figures, read from the run state, or the panel's message after it.
// Nothing here touches the host, so the web page builds the report's rows
// with it too.
#pragma once

#include <optional>
#include <string>

#include "formats/program_kind.h"
#include "platform/emulated_pc/emulated_pc.h"
#include "platform/emulated_pc/quiet_backends.h"
#include "report/program_report.h"

// The machine as the settings make it, but without the tones' waits; what
// the host would show, sound or write is not built at all.
PcSettings without_waits(PcSettings settings);

// What the file is, from its own bytes; none where it cannot be read.
std::optional<ProgramKind> kind_of_file(const std::string &path,
                                        HostFiles &files);

// The row's words for what the file is.
void name_row(ProgramReport &report, FileKind kind, Packer packer);

// The run's figures into `report` when it ended with the report box shown
// (`code` 0), else the panel's message and its reason on a file of kind
// `kind`; with `repeats`, the entries that repeat.
void take_outcome(ProgramReport &report, int code, const EmulatedPc &pc,
                  bool repeats, FileKind kind);
