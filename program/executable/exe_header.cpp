// The MZ header: its first 34 bytes, the load size shown from them, and
// one read of the whole header to make sure it is all there.
#include "program/executable/exe_header.h"
#include "program/executable/target_io.h"
#include "program/ground/run_state.h"
#include "program/screen/numbers.h"

namespace {

constexpr uint16_t mz_signature = 0x5A4D; // "M", then "Z"
constexpr uint32_t paragraphs_per_page = 32;

} // namespace

void read_exe_header() {
  // A file shorter than the header leaves the rest of it zero.
  read_target(reinterpret_cast<uint8_t *>(&state.header), sizeof(ExeHeader));
}

int32_t load_size(const ExeHeader &header) {
  // Whole pages; a partly used last page is added back in bytes below.
  uint16_t full_pages = header.page_count;
  if (header.last_page_bytes != 0)
    full_pages = static_cast<uint16_t>(full_pages - 1);
  uint32_t size = full_pages * paragraphs_per_page;
  size = size + header.min_extra - header.header_size; // may go below zero
  size = size * 16 + header.last_page_bytes;
  return static_cast<int32_t>(size);
}

void show_load_size(const ExeHeader &header, ScreenRecord *field) {
  number_to_text(load_size(header), 10);
  place_number(text_of(field));
  show_record(field);
}

bool is_executable(const ExeHeader &header) {
  return header.signature == mz_signature;
}

void read_whole_header() {
  seek_target(0);
  const uint16_t paragraphs = state.header.header_size;
  const uint16_t buffer = allocate_block(paragraphs);
  // A header of 4,096 paragraphs or more does not fit one read: it comes
  // in pieces of 65,520 bytes, each of which must arrive whole.
  read_in_pieces(FarPtr{0, buffer}, paragraphs);
}
