// The numbers of the error records, apart from their table
// (error_records.h): what a run records of the error that ended it, and
// what the code that reads that record needs of it.
#pragma once

#include <stdint.h>

// The error records by number. msg_none: no error has ended the run.
enum ErrorRecord : uint8_t {
  msg_none,
  msg_illegal_filespec,
  msg_syntax_error,
  msg_no_memory,
  msg_open_target,
  msg_invalid_target,
  msg_read_target,
  msg_set_pointer,
  msg_missing_overlay,
  msg_invalid_symbol,
};
constexpr uint16_t error_record_count = msg_invalid_symbol;

// Text position of the overlay name in msg_missing_overlay, and its room.
constexpr uint8_t missing_overlay_name_position = 25;
constexpr uint8_t missing_overlay_name_room = 22;
