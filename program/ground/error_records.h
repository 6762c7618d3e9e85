// The error messages: one record each on the upper message line, white on
// red over columns 16 to 62 of row 17, so that the panel's blue shows at
// columns 15 and 63. They stand end to end in one table, in the order of
// their numbers; the run records the number of the one that ended it.
#pragma once

#include "program/ground/error_numbers.h"
#include "program/ground/table_builder.h"

namespace error_rows {

constexpr uint16_t message_cells = 47;

// The messages in the order of their numbers, msg_illegal_filespec first.
constexpr const char *messages[error_record_count] = {
    "ERROR: Illegal character(s) in Filespec.",
    "ERROR: Syntax error on command line.",
    "ERROR: Inadequate memory to run KVNXDEMO.",
    "ERROR: Unable to open target file.",
    "ERROR: Invalid Target or unknown Overlay Mgr.",
    "ERROR: Unable to read target file.",
    "ERROR: Unable to set file pointer.",
    // The overlay's name goes in at text position 25 (column 41).
    "ERROR: Missing overlay:",
    "ERROR: Invalid Symbol encountered.",
};

constexpr TableBuilder<500> build_error_records() {
  TableBuilder<500> t;
  for (const char *message : messages) {
    t.record(16, 17, white, red).ch(' ').text(message).pad_to(message_cells);
    t.end(message_cells);
  }
  return t;
}

} // namespace error_rows

KVNX_TABLE_TEMPLATE(error_records, error_rows::build_error_records());
