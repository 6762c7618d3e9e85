/*
 * Reads the header of an MZ file into an MzProgram and writes an image size back into its page
 * fields. read_mz settles the sizes first and takes the relocations last, because their check
 * needs image_start, image_size and relocation_table in place. Whatever does not fit ends in
 * refuse, so a program that is returned has its image and its relocated words within the file.
 */
#include "pack/model/mz_program.h"

#include "pack/ground/refusal.h"

uint16_t word_of(const std::vector<uint8_t> &bytes, size_t at) {
  if (!inside(bytes.size(), at, 2))
    refuse(Refusal::truncated,
           "the file ends at byte " + std::to_string(bytes.size()) +
               ", before a word it holds at byte " + std::to_string(at));
  // The low byte comes first: bytes 34 12 in the file give 0x1234.
  return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

void set_image_bytes(std::vector<uint8_t> &file, uint32_t bytes) {
  // An exact multiple of 512 leaves 0 here, which declared_bytes reads as a full last page: 1024
  // bytes give 2 pages and 0, 1025 give 3 pages and 1.
  const uint32_t last = bytes % mz::page_bytes;
  set_word(file, mz::last_page_bytes, static_cast<uint16_t>(last));
  set_word(
      file, mz::page_count,
      static_cast<uint16_t>((bytes + mz::page_bytes - 1) / mz::page_bytes));
}

namespace {

// The bytes that the header's page fields give the file's image, the
// header included: the last page counts whole when its byte count is 0.
uint32_t declared_bytes(uint16_t pages, uint16_t last_page) {
  if (pages == 0)
    return 0;
  // Takes off the unused part of the last page: 3 pages with 1 byte in the last give 1536 - 511 =
  // 1025.
  return uint32_t(pages) * mz::page_bytes -
         (last_page != 0 ? mz::page_bytes - last_page : 0);
}

void read_relocations(const std::vector<uint8_t> &file, MzProgram &program,
                      uint16_t count) {
  // read_mz has already shown that image_start lies within the file, so holding the table to the
  // header lets the loop below read raw bytes without word_of.
  if (!inside(program.image_start, program.relocation_table, size_t(count) * 4))
    refuse(Refusal::not_mz, "the relocation table does not fit the header");
  program.relocations.resize(count);
  const uint8_t *table = file.data() + program.relocation_table;
  SegOff *places = program.relocations.data();
  for (uint16_t i = 0; i < count; ++i) {
    const uint8_t *at = table + size_t(i) * 4;
    const SegOff place{static_cast<uint16_t>(at[0] | at[1] << 8),
                       static_cast<uint16_t>(at[2] | at[3] << 8)};
    // Both bytes of the word must lie in the image, so an offset of image_size - 1 is refused too.
    if (!inside(program.image_size, place.linear(), 2))
      refuse(Refusal::not_mz, "relocation " + std::to_string(i + 1) +
                                  " points outside the load image");
    places[i] = place;
  }
}

} // namespace

MzProgram read_mz(const std::vector<uint8_t> &file) {
  const bool signed_mz = file.size() >= 2 && file[0] == 'M' && file[1] == 'Z';
  if (!signed_mz)
    refuse(Refusal::not_mz, "not an MZ program");
  if (file.size() < mz::fixed_bytes)
    refuse(Refusal::truncated, "the file ends inside its MZ header");
  MzProgram program;
  const uint16_t last_page = word_of(file, mz::last_page_bytes);
  const uint32_t declared =
      declared_bytes(word_of(file, mz::page_count), last_page);
  program.image_start = uint32_t(word_of(file, mz::header_paragraphs)) * 16;
  // With declared at least image_start, the subtraction for image_size cannot wrap. A page count
  // of 0 declares 0 bytes and is refused here as well.
  if (last_page >= mz::page_bytes || declared < program.image_start ||
      program.image_start < mz::fixed_bytes)
    refuse(Refusal::not_mz, "the MZ header's sizes do not fit together");
  if (declared > file.size())
    refuse(Refusal::truncated,
           "the file ends at byte " + std::to_string(file.size()) +
               ", before the end of its load image at byte " +
               std::to_string(declared));
  program.image_size = declared - program.image_start;
  program.min_extra = word_of(file, mz::min_extra);
  program.initial_ss = word_of(file, mz::initial_ss);
  program.initial_ip = word_of(file, mz::initial_ip);
  program.initial_cs = word_of(file, mz::initial_cs);
  program.relocation_table = word_of(file, mz::relocation_offset);
  read_relocations(file, program, word_of(file, mz::relocation_count));
  return program;
}
