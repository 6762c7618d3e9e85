// The reads and seeks of the target that every step of its reading shares.
// Each ends the run with its own message when DOS reports a failure.
#pragma once

#include "program/pc.h"

// Moves the target's position to a byte offset from the start of the file.
void seek_target(uint32_t position);
// Moves the target's position to a paragraph and offset of the file; false
// when DOS refuses.
bool seek_paragraph(uint16_t paragraph, uint16_t offset);
// One DOS read into the program's own data; the count delivered. A short
// read is no error here: the bytes not delivered keep their contents.
uint16_t read_target(uint8_t *destination, uint16_t count);
// One DOS read into conventional memory; the count delivered.
uint16_t read_target_far(FarPtr destination, uint16_t count);

// A little-endian word of a byte buffer.
inline uint16_t word_at(const uint8_t *bytes, uint16_t offset) {
  return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

inline FarPtr far_pointer_at(const uint8_t *bytes, uint16_t offset) {
  return FarPtr{word_at(bytes, offset), word_at(bytes, offset + 2)};
}

// The most paragraphs that one DOS read of at most 65,520 bytes takes.
constexpr uint16_t max_read_paragraphs = 4095;

// One read of `count` whole paragraphs, which must arrive whole; returns
// the paragraph after them.
FarPtr read_paragraphs(FarPtr destination, uint16_t count);
// Reads `paragraphs` whole paragraphs in pieces of at most 4,095 (65,520
// bytes), each of which must arrive whole; 0 paragraphs is one read of 0.
void read_in_pieces(FarPtr destination, uint16_t paragraphs);

// The memory block of `paragraphs`; the run ends when DOS refuses it.
uint16_t allocate_block(uint16_t paragraphs);
