#include "platform/emulated_pc/dos_time.h"

// Settles years outside the range first, so that year - 1980 stays within 0 to 127 and fits its
// seven bits.
PackedStamp pack_stamp(const LocalTime &t) {
  if (t.year < 1980)
    return {uint16_t((0 << 9) | (1 << 5) | 1), 0};
  if (t.year > 2107)
    return {uint16_t((127 << 9) | (12 << 5) | 31),
            uint16_t((23 << 11) | (59 << 5) | 29)};
  uint16_t date = uint16_t((t.year - 1980) << 9 | t.month << 5 | t.day);
  // Odd seconds round down: 12:34:57 packs to 645Ch, which reads back as 12:34:56.
  uint16_t time = uint16_t(t.hour << 11 | t.minute << 5 | t.second / 2);
  return {date, time};
}
