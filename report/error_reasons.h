// Why a program has no figures, in one word that a script can sort the
// errors by. The words are the manual's list; a later schema may add to
// it, and never changes a word's meaning.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "formats/program_kind.h"
#include "program/ground/error_numbers.h"

enum class ErrorReason : uint8_t {
  none,            // analysed
  not_found,       // a PATH that does not exist
  not_regular,     // a FIFO, a device or a socket
  unreadable,      // it cannot be opened or read
  not_mz,          // it is no DOS executable
  not_summer87,    // an executable, but not a Summer '87 program
  clipper5,        // a Clipper 5 program
  windows,         // a Windows or other 32-bit program (NE, PE, LE or LX)
  foxbase,         // a FoxBASE program
  packed,          // packed by a packer that is not seen through
  invalid_symbol,  // its symbol table holds an entry the panel refuses
  missing_overlay, // an overlay file it names is not beside it
  truncated,       // it ends before what its header or table says
  too_large,       // its table does not fit the emulated PC's memory
  old_dos,         // the DOS version set is older than the program needs
  crashed,         // its analysis ended two workers
  timed_out,       // its analysis took longer than --timeout allows
  failed,          // the analysis failed in some other way
};
constexpr size_t reason_count = size_t(ErrorReason::failed) + 1;

const char *reason_word(ErrorReason reason);

// What an error row tells the user: the file is simply another kind of
// program (or packed out of sight), a path could not be read, or the
// analysis of a program failed.
enum class ReasonClass { none, other_kind, unread, failure };
ReasonClass reason_class(ErrorReason reason);

// The reason for a file that is not run for what it is (kind_refusal).
ErrorReason reason_of_kind(const ProgramKind &found);

// The reason for a run that ended with the error record `ending` (msg_none:
// the run ended without one), on a file of kind `kind`; `dos_too_old`: the
// run ended before the panel was drawn, under a DOS older than 2.1.
ErrorReason reason_of_ending(ErrorRecord ending, FileKind kind,
                             bool dos_too_old);
