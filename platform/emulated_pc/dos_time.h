// The DOS packed date and time of a directory entry:
// date bits 15-9 year - 1980, 8-5 month, 4-0 day;
// time bits 15-11 hours, 10-5 minutes, 4-0 seconds / 2.
#pragma once

#include <stdint.h>

#include "platform/emulated_pc/host_io.h"

struct PackedStamp {
  uint16_t date;
  uint16_t time;
};

// Outside what the format holds the stamp is clamped: before 1980 to
// 1 January 1980 00:00:00, after 2107 to 31 December 2107 23:59:58.
PackedStamp pack_stamp(const LocalTime &t);
