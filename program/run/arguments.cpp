// The command tail split into zero-terminated strings in a DOS block, after
// the program's own path: string 0 is the path, then the arguments, then an
// even-aligned table of their offsets in the block.
#include "program/run/arguments.h"

#include "program/ground/run_state.h"
#include "program/screen/exits.h"

namespace {

constexpr uint16_t tail_start = 0x81;
constexpr uint16_t psp_bytes = 0x100; // the tail cannot run past the PSP
constexpr uint8_t carriage_return = 0x0D;
constexpr uint16_t least_block_paragraphs = 16;
// Far beyond any real path, and small enough that the block's size, with
// the 127 bytes of the tail and the table, stays within one segment.
constexpr uint16_t longest_path = 0x7F00;

// Where string 0 comes from: the environment (under DOS 3 and later) or,
// without a path, the one letter "C".
struct ProgramPath {
  FarPtr start;
  uint16_t length;
};

// Writes the strings into the block, or only counts their bytes when no
// block has been obtained yet: both passes run the same scan.
struct ArgumentWriter {
  uint16_t segment; // 0 while counting
  uint16_t next;    // offset of the next free byte
  uint16_t count;   // strings so far
  void put(uint8_t byte) {
    if (segment != 0)
      pc().poke(FarPtr{next, segment}, byte);
    ++next;
  }
  void put_word(uint16_t word) {
    put(static_cast<uint8_t>(word & 0xFF));
    put(static_cast<uint8_t>(word >> 8));
  }
};

// Under DOS 3 the environment's strings end with an empty string; a word
// and the program's path follow. A list that holds no string is the empty
// string alone, or the pair 00h 00h that DOS leaves when it copies an empty
// environment; the word follows either. The walk stops at the segment's end.
ProgramPath path_from_environment() {
  uint16_t at = 0;
  while (at < 0xFFF0 && pc().peek(FarPtr{at, state.env_segment}) != 0) {
    while (at < 0xFFF0 && pc().peek(FarPtr{at, state.env_segment}) != 0)
      ++at;
    ++at;
  }
  if (at == 0 && pc().peek(FarPtr{1, state.env_segment}) == 0)
    at = 1;
  const FarPtr start{static_cast<uint16_t>(at + 3), state.env_segment};
  uint16_t length = 0;
  while (length < longest_path && pc().peek(far_add(start, length)) != 0)
    ++length;
  return ProgramPath{start, length};
}

ProgramPath program_path() {
  if (state.dos_level >= 3)
    return path_from_environment();
  return ProgramPath{FarPtr{0, 0}, 0};
}

void write_path(ArgumentWriter &out, const ProgramPath &path) {
  if (path.start.segment == 0) {
    out.put('C');
  } else {
    for (uint16_t i = 0; i < path.length; ++i)
      out.put(pc().peek(far_add(path.start, i)));
  }
  out.put(0);
  out.count = 1;
}

bool is_blank(uint8_t byte) { return byte == ' ' || byte == '\t'; }

bool is_separator(uint8_t byte) {
  return byte <= 0x20 || byte == ',' || byte == '~' || byte >= 0x7F;
}

// The byte at a tail offset; the end of the PSP reads as the tail's end.
uint8_t tail_byte(uint16_t offset) {
  if (offset >= psp_bytes)
    return carriage_return;
  return pc().peek(FarPtr{offset, state.psp_segment});
}

void write_arguments(ArgumentWriter &out) {
  uint16_t at = tail_start;
  for (;;) {
    while (is_blank(tail_byte(at)))
      ++at;
    if (tail_byte(at) == carriage_return)
      return;
    ++out.count;
    uint8_t byte = tail_byte(at);
    for (; !is_separator(byte); byte = tail_byte(++at))
      out.put(byte);
    out.put(0);
    if (byte == carriage_return)
      return;
    ++at; // the separator is consumed
  }
}

// The strings, the alignment byte and the offset table; returns the
// table's offset.
uint16_t write_block(ArgumentWriter &out, const ProgramPath &path) {
  write_path(out, path);
  write_arguments(out);
  if (out.next & 1)
    out.put(0);
  const uint16_t table = out.next;
  // Each string starts just past the zero byte of the one before.
  uint16_t string_start = 0;
  for (uint16_t i = 0; i < out.count; ++i) {
    out.put_word(string_start);
    if (out.segment != 0)
      while (pc().peek(FarPtr{string_start++, out.segment}) != 0) {
      }
  }
  return table;
}

uint16_t block_paragraphs(const ProgramPath &path) {
  ArgumentWriter counter{0, 0, 0};
  write_block(counter, path);
  const uint16_t needed = static_cast<uint16_t>((counter.next + 15) / 16);
  return needed > least_block_paragraphs ? needed : least_block_paragraphs;
}

} // namespace

void build_arguments() {
  const ProgramPath path = program_path();
  uint16_t segment = 0;
  if (!pc().dos_alloc(block_paragraphs(path), segment))
    error_exit(msg_no_memory);
  ArgumentWriter out{segment, 0, 0};
  const uint16_t table = write_block(out, path);
  state.arg_count = out.count;
  state.arg_vector = FarPtr{table, segment};
}

FarPtr argument(uint16_t index) {
  const FarPtr entry = far_add(state.arg_vector, index * 2);
  const uint16_t offset = static_cast<uint16_t>(
      pc().peek(entry) | pc().peek(far_add(entry, 1)) << 8);
  return FarPtr{offset, state.arg_vector.segment};
}
