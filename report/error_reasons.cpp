/*
 * Sorts the outcome of a program that got no figures into one ErrorReason, and gives each reason
 * its printed word and its broader class. A reason comes either from reason_of_kind, which looks
 * only at the detected kind and packer, or from reason_of_ending, which looks at the error record
 * a run left. None of the functions keeps state, so they can be called in any order.
 */
#include "report/error_reasons.h"

const char *reason_word(ErrorReason reason) {
  // Indexed by the enum's number, so the words must stay in the order of ErrorReason.
  static const char *const words[reason_count] = {
      "none",      "not_found",    "not_regular",    "unreadable",
      "not_mz",    "not_summer87", "clipper5",       "windows",
      "foxbase",   "packed",       "invalid_symbol", "missing_overlay",
      "truncated", "too_large",    "old_dos",        "crashed",
      "timed_out", "failed"};
  // A number outside the enum, such as 200, gives "failed" instead of reading past the table.
  return words[size_t(reason) < reason_count ? size_t(reason)
                                             : size_t(ErrorReason::failed)];
}

ReasonClass reason_class(ErrorReason reason) {
  switch (reason) {
  case ErrorReason::none:
    return ReasonClass::none;
  case ErrorReason::not_mz:
  case ErrorReason::not_summer87:
  case ErrorReason::clipper5:
  case ErrorReason::windows:
  case ErrorReason::foxbase:
  case ErrorReason::packed:
    return ReasonClass::other_kind;
  case ErrorReason::not_found:
  case ErrorReason::not_regular:
  case ErrorReason::unreadable:
    return ReasonClass::unread;
  // A reason not listed above, from invalid_symbol to failed, counts as a failure of the analysis.
  default:
    return ReasonClass::failure;
  }
}

ErrorReason reason_of_kind(const ProgramKind &found) {
  // The packer goes first: a packed Clipper 5 file is reported as packed.
  if (found.packer != Packer::none)
    return ErrorReason::packed;
  switch (found.kind) {
  case FileKind::clipper5:
    return ErrorReason::clipper5;
  case FileKind::foxbase:
    return ErrorReason::foxbase;
  case FileKind::windows:
    return ErrorReason::windows;
  default:
    return ErrorReason::failed;
  }
}

ErrorReason reason_of_ending(ErrorRecord ending, FileKind kind,
                             bool dos_too_old) {
  // Whatever went wrong in reading a file that is no executable, it is
  // that first.
  const bool read_error = ending == msg_invalid_target ||
                          ending == msg_read_target ||
                          ending == msg_set_pointer;
  // So msg_read_target gives not_mz for such a file, but truncated for a file of another kind.
  if (read_error && kind == FileKind::not_mz)
    return ErrorReason::not_mz;
  switch (ending) {
  case msg_none:
    // Only a run without an error record can be old_dos; any record outweighs dos_too_old.
    return dos_too_old ? ErrorReason::old_dos : ErrorReason::failed;
  case msg_invalid_target:
    return ErrorReason::not_summer87;
  case msg_read_target:
  case msg_set_pointer:
    return ErrorReason::truncated;
  case msg_open_target:
    return ErrorReason::unreadable;
  case msg_no_memory:
    return ErrorReason::too_large;
  case msg_missing_overlay:
    return ErrorReason::missing_overlay;
  case msg_invalid_symbol:
    return ErrorReason::invalid_symbol;
  default:
    return ErrorReason::failed; // the command line, which the report makes
  }
}
