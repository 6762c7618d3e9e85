// Why the report gives a file no figures before it is run: it is another
// compiler's program, or it is packed by something the report does not
// unpack. The panel's own message would say something else.
#pragma once

#include <optional>
#include <string>

#include "formats/program_kind.h"

// The row's message for a file that is not to be run, or none. `unpack`:
// LZEXE 0.91 programs are analysed unpacked (no --no-unpack).
std::optional<std::string> kind_refusal(const ProgramKind &found, bool unpack);

// The kind a row reports: a file of no kind of its own whose symbol table
// the panel read is a Summer '87 program.
FileKind reported_kind(FileKind found, bool panel_read_it);
