// Tiny byte helpers for the program's own data. The DOS build has no C
// library, so these stand in for memcpy, memset and strlen.
#pragma once

#include <stdint.h>

inline void copy_bytes(uint8_t *destination, const uint8_t *source,
                       uint16_t count) {
  for (uint16_t i = 0; i < count; ++i)
    destination[i] = source[i];
}

inline void copy_chars(char *destination, const char *source, uint16_t count) {
  for (uint16_t i = 0; i < count; ++i)
    destination[i] = source[i];
}

inline void fill_bytes(uint8_t *destination, uint8_t value, uint16_t count) {
  for (uint16_t i = 0; i < count; ++i)
    destination[i] = value;
}

// Characters before the NUL of a zero-terminated text.
inline uint16_t text_length(const char *text) {
  uint16_t length = 0;
  while (text[length] != 0)
    ++length;
  return length;
}
