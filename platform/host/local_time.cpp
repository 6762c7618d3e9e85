/*
 * Splits host seconds into local calendar fields; a time the C library cannot convert becomes 1
 * January 1970 if negative, otherwise 9999.
 */
#include "platform/host/local_time.h"

#include <time.h>

LocalTime local_time_of(int64_t seconds) {
  time_t t = time_t(seconds);
  struct tm parts {};
#ifdef _WIN32
  if (localtime_s(&parts, &t) != 0)
#else
  if (!localtime_r(&t, &parts))
#endif
    return LocalTime{seconds < 0 ? 1970 : 9999, 1, 1, 0, 0, 0};
  return LocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                   parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}
