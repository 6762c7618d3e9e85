// The little-endian words of an entry's bytes, for the tests of its name
// and for its hash.
#pragma once

#include <stdint.h>

// A word (16 bits) as a 32-bit value.
inline uint32_t entry_word_at(const uint8_t *bytes) {
  return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8;
}

// A double word (32 bits), the first byte lowest.
inline uint32_t entry_dword_at(const uint8_t *bytes) {
  return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 |
         uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}
