// The target's reads and seeks, each of which ends the run with its own
// message when DOS reports a failure, and the memory blocks of its reading.
#include "program/executable/target_io.h"

#include "program/ground/run_state.h"
#include "program/screen/exits.h"

void seek_target(uint32_t position) {
  if (!pc().dos_seek(state.in_handle, position))
    error_exit(msg_set_pointer);
}

bool seek_paragraph(uint16_t paragraph, uint16_t offset) {
  // Widened before the multiplication, so the sum keeps its carry: FFFFh:FFFFh gives 10FFEFh.
  const uint32_t position = static_cast<uint32_t>(paragraph) * 16 + offset;
  return pc().dos_seek(state.in_handle, position);
}

uint16_t read_target(uint8_t *destination, uint16_t count) {
  uint16_t delivered = 0;
  if (!pc().dos_read(state.in_handle, count, destination, delivered))
    error_exit(msg_read_target);
  return delivered;
}

uint16_t read_target_far(FarPtr destination, uint16_t count) {
  uint16_t delivered = 0;
  if (!pc().dos_read_far(state.in_handle, count, destination, delivered))
    error_exit(msg_read_target);
  return delivered;
}

// The byte count is taken on 16 bits, so count may be at most 4,095; 4,096 would wrap to a read of
// 0 bytes. Only the segment moves on in the result, by one for each paragraph, so the offset
// cannot wrap over many pieces.
FarPtr read_paragraphs(FarPtr destination, uint16_t count) {
  const uint16_t bytes = static_cast<uint16_t>(count * 16);
  if (read_target_far(destination, bytes) != bytes)
    error_exit(msg_read_target);
  return FarPtr{destination.offset,
                static_cast<uint16_t>(destination.segment + count)};
}

// 5,000 paragraphs come as 4,095 and then 905. Exactly 4,095 skip the loop and are one read.
void read_in_pieces(FarPtr destination, uint16_t paragraphs) {
  while (paragraphs > max_read_paragraphs) {
    destination = read_paragraphs(destination, max_read_paragraphs);
    paragraphs = static_cast<uint16_t>(paragraphs - max_read_paragraphs);
  }
  read_paragraphs(destination, paragraphs);
}

// Returns the block's segment; its first byte is at offset 0.
uint16_t allocate_block(uint16_t paragraphs) {
  uint16_t segment = 0;
  if (!pc().dos_alloc(paragraphs, segment))
    error_exit(msg_no_memory);
  return segment;
}
