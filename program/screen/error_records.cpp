// The error messages: one record each on the upper message line, white on
// red over columns 16 to 62 of row 17, so that the panel's blue shows at
// columns 15 and 63.
#include "program/ground/bytes.h"
#include "program/screen/exits.h"
#include "program/screen/table_builder.h"

namespace {

constexpr uint16_t message_cells = 47;

constexpr TableBuilder<64> error_line(const char *message) {
  TableBuilder<64> t;
  t.record(16, 17, white, red).ch(' ').text(message).pad_to(message_cells);
  t.end(message_cells);
  return t;
}

} // namespace

KVNX_SCREEN_TABLE(msg_illegal_filespec,
                  error_line("ERROR: Illegal character(s) in Filespec."));
KVNX_SCREEN_TABLE(msg_syntax_error,
                  error_line("ERROR: Syntax error on command line."));
KVNX_SCREEN_TABLE(msg_no_memory,
                  error_line("ERROR: Inadequate memory to run KVNXDEMO."));
KVNX_SCREEN_TABLE(msg_open_target,
                  error_line("ERROR: Unable to open target file."));
KVNX_SCREEN_TABLE(msg_invalid_target,
                  error_line("ERROR: Invalid Target or unknown Overlay Mgr."));
KVNX_SCREEN_TABLE(msg_read_target,
                  error_line("ERROR: Unable to read target file."));
KVNX_SCREEN_TABLE(msg_set_pointer,
                  error_line("ERROR: Unable to set file pointer."));
// The overlay's name goes in at text position 25 (column 41).
KVNX_SCREEN_TABLE(msg_missing_overlay, error_line("ERROR: Missing overlay:"));
KVNX_SCREEN_TABLE(msg_invalid_symbol,
                  error_line("ERROR: Invalid Symbol encountered."));

void reset_error_records() {
  KVNX_RESTORE_TABLE(msg_illegal_filespec);
  KVNX_RESTORE_TABLE(msg_syntax_error);
  KVNX_RESTORE_TABLE(msg_no_memory);
  KVNX_RESTORE_TABLE(msg_open_target);
  KVNX_RESTORE_TABLE(msg_invalid_target);
  KVNX_RESTORE_TABLE(msg_read_target);
  KVNX_RESTORE_TABLE(msg_set_pointer);
  KVNX_RESTORE_TABLE(msg_missing_overlay);
  KVNX_RESTORE_TABLE(msg_invalid_symbol);
}
