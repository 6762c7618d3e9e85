// The little-endian words of an entry's bytes, for the tests of its name,
// for its hash and for the comparison of two entries.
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

// An entry's 16 bytes as two values, each read at once: the first eight
// bytes of the name, and the last two with the zero word and the far
// pointer (offset, then segment), the first byte lowest in each.
struct EntryWords {
  uint64_t name_start;
  uint64_t rest;
};

inline EntryWords entry_words_at(const uint8_t *bytes) {
  return EntryWords{
      entry_dword_at(bytes) | uint64_t(entry_dword_at(bytes + 4)) << 32,
      entry_dword_at(bytes + 8) | uint64_t(entry_dword_at(bytes + 12)) << 32};
}

// The bits of EntryWords::rest that take part when two entries are
// compared: all but the zero word's.
constexpr uint64_t compared_rest = ~(uint64_t(0xFFFF) << 16);
