/*
 * Both functions write bare digits through the caller's pointer and add no terminating zero.
 */
#include "tests/dos/number_text.h"

char *put_number(char *out, uint16_t value) {
  char digits[6];
  uint8_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value = static_cast<uint16_t>(value / 10);
  } while (value != 0);
  // The digits were stored lowest first, 305 as 5, 0, 3, so they are copied out backwards.
  while (n != 0)
    *out++ = digits[--n];
  return out;
}

char *put_hex(char *out, uint8_t value) {
  constexpr char digits[] = "0123456789ABCDEF";
  *out++ = digits[value >> 4];
  *out++ = digits[value & 15];
  return out;
}
