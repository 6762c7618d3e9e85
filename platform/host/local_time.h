// Host seconds since 1970 as a moment in the local time zone (TZ).
#pragma once

#include <stdint.h>

#include "platform/emulated_pc/host_io.h"

LocalTime local_time_of(int64_t seconds);
