// The symbol table: the chain of far pointers from the start-up code to
// the table's bounds, and the table read into memory beside an empty
// UniqueTable of the same capacity.
#include "program/executable/symbol_table.h"
#include "program/executable/target_io.h"
#include "program/ground/run_state.h"
#include "program/screen/exits.h"
#include "program/screen/layouts.h"
#include "program/screen/numbers.h"

namespace {

constexpr uint16_t first_pointer_at = 0xA0; // P0, in entry_code
constexpr uint16_t bounds_end_at = 6;       // symtab_end, in bounds_record

// The run-time library calls far (9Ah) just before P0 and tests the result
// with `or ax,ax` (0Bh C0h); the call's operand is P1. One revision places
// the call so that P1 stands 127 bytes before P0, another one byte later.
constexpr uint32_t probe_back = 128;
constexpr uint16_t probe_bytes = 8;
constexpr uint32_t p1_back = 127;
constexpr uint32_t p1_back_later_revision = 126;
constexpr uint32_t p2_forward = 0x0C;
constexpr uint32_t bounds_forward = 0x0D;

// The file position of a far pointer of the load image: the paragraph sum
// carries into the high word, the shift by four loses what leaves the top.
uint32_t file_position(FarPtr pointer) {
  const uint32_t paragraph = static_cast<uint32_t>(pointer.segment) +
                             state.header_paragraphs + state.overlay_shift;
  return (paragraph << 4) + pointer.offset;
}

bool is_call_pattern(const uint8_t *bytes) {
  return bytes[0] == 0x9A && bytes[5] == 0x0B && bytes[6] == 0xC0;
}

uint32_t p1_distance(uint32_t p0_position) {
  uint8_t probe[probe_bytes] = {};
  seek_target(p0_position - probe_back);
  read_target(probe, probe_bytes);
  if (is_call_pattern(probe + 1) && !is_call_pattern(probe)) {
    state.startup_revision = StartupRevision::later;
    return p1_back_later_revision;
  }
  state.startup_revision = StartupRevision::earlier;
  return p1_back;
}

// One link of the chain: `count` bytes at `position` over the start of
// entry_code. A short read keeps the bytes that stood there.
void read_link(uint32_t position, uint16_t count) {
  seek_target(position);
  read_target(state.entry_code, count);
}

uint16_t prefix_paragraphs() {
  return static_cast<uint16_t>(state.terminal_descriptor.prefix_units + 3) / 4;
}

uint32_t table_shift() {
  if (state.overlaid == 0)
    return 0;
  if (state.code_in_overlay != 0)
    return state.overlay_shift;
  // Behind the manager the table starts just past the terminal
  // descriptor's prefix units, whatever symtab_start says.
  return state.terminal_descriptor.file_paragraph - state.header_paragraphs -
         state.symtab_start + prefix_paragraphs();
}

void read_prefix_block() {
  const uint16_t paragraphs = prefix_paragraphs();
  state.prefix_block = allocate_block(paragraphs);
  seek_target(state.terminal_descriptor.file_paragraph << 4);
  read_target_far(FarPtr{0, state.prefix_block},
                  static_cast<uint16_t>(paragraphs * 16));
}

} // namespace

void locate_symbol_table() {
  const FarPtr p0 = far_pointer_at(state.entry_code, first_pointer_at);
  const uint32_t p0_position = file_position(p0);
  read_link(p0_position - p1_distance(p0_position), 4);
  const FarPtr p1 = far_pointer_at(state.entry_code, 0);
  read_link(file_position(p1) + p2_forward, 4);
  const FarPtr p2 = far_pointer_at(state.entry_code, 0);
  read_link(file_position(p2) + bounds_forward, 8);
  state.symtab_start = word_at(state.entry_code, 0);
  state.symtab_end = word_at(state.entry_code, bounds_end_at);
  state.symbol_count =
      static_cast<uint16_t>(state.symtab_end - state.symtab_start);
  state.symtab_shift = table_shift();
}

void load_symbol_table() {
  state.unique_table = allocate_block(state.symbol_count);
  state.symbols = allocate_block(state.symbol_count);
  show_byte_count(state.symbol_count, state.infile_table_size_field);
  seek_target(
      (state.symtab_start + state.symtab_shift + state.header_paragraphs) << 4);
  read_in_pieces(FarPtr{0, state.symbols}, state.symbol_count);
  show_byte_count(state.unique_count, state.outfile_table_size_field);
  if (state.overlaid != 0)
    read_prefix_block();
}
