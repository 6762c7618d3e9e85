// Numbers written as text by the helpers' own code, which has no C library:
// each writes at `out` and returns the end of what it wrote.
#pragma once

#include <stdint.h>

// The value in decimal, without leading zeros.
char *put_number(char *out, uint16_t value);
// The byte as two hexadecimal digits, upper case.
char *put_hex(char *out, uint8_t value);
