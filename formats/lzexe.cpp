// LZEXE 0.91 as its packed file lays it out. The packed program's CS:0
// holds an information block (the original CS:IP and SS:SP, the packed
// data's size in paragraphs); the packed data ends where the block
// begins (formats/lzexe_stream.cpp undoes it); the relocations follow the
// block as a stream of steps. Every read is checked against the file's
// end, and the output against its limit, so a broken file is refused,
// never followed.
#include "formats/lzexe.h"

#include <string.h>

#include "formats/lzexe_stream.h"

namespace {

constexpr size_t mz_header_bytes = 0x1C;
constexpr size_t mark_at = 0x1C;
constexpr size_t block_words = 8;
constexpr size_t relocations_in_block = 0x158;
constexpr size_t page_bytes = 512;

// Header words of an MZ file.
constexpr size_t last_page_bytes_at = 0x02;
constexpr size_t page_count_at = 0x04;
constexpr size_t relocation_count_at = 0x06;
constexpr size_t header_paragraphs_at = 0x08;
constexpr size_t min_extra_at = 0x0A;
constexpr size_t max_extra_at = 0x0C;
constexpr size_t initial_ss_at = 0x0E;
constexpr size_t initial_sp_at = 0x10;
constexpr size_t initial_ip_at = 0x14;
constexpr size_t initial_cs_at = 0x16;
constexpr size_t relocation_table_at = 0x18;

// Words of the information block.
enum BlockWord { block_ip, block_cs, block_sp, block_ss, block_paragraphs };

uint16_t word_at(std::span<const uint8_t> bytes, size_t at) {
  return uint16_t(bytes[at] | bytes[at + 1] << 8);
}

void put_word(std::vector<uint8_t> &bytes, size_t at, uint16_t value) {
  bytes[at] = uint8_t(value);
  bytes[at + 1] = uint8_t(value >> 8);
}

bool has_mark(std::span<const uint8_t> file, const char *mark) {
  return file.size() >= mark_at + 4 && file[0] == 'M' && file[1] == 'Z' &&
         memcmp(file.data() + mark_at, mark, 4) == 0;
}

// The file's bytes from a position on, one at a time; false past the end
// of the part they are read from.
class FileStream {
public:
  FileStream(std::span<const uint8_t> file, size_t at) : file_(file), at_(at) {}
  bool byte(uint8_t &value) {
    if (at_ >= file_.size())
      return false;
    value = file_[at_++];
    return true;
  }
  bool word(uint16_t &value) {
    uint8_t low = 0, high = 0;
    if (!byte(low) || !byte(high))
      return false;
    value = uint16_t(low | high << 8);
    return true;
  }

private:
  std::span<const uint8_t> file_;
  size_t at_;
};

struct Relocation {
  uint16_t offset, segment;
};

// The steps of the relocation stream: each byte 1 to FFh, or word after a
// 0 other than 0 and 1, moves the position on and gives one relocation.
bool read_relocations(std::span<const uint8_t> file, size_t at,
                      std::vector<Relocation> &relocations,
                      const char *&problem) {
  problem = "the relocation table ends early";
  FileStream stream(file, at);
  uint16_t segment = 0, offset = 0;
  for (;;) {
    uint8_t step = 0;
    if (!stream.byte(step))
      return false;
    uint16_t span = step;
    if (step == 0) {
      if (!stream.word(span))
        return false;
      if (span == 1)
        return true;
      if (span == 0) {
        segment = uint16_t(segment + 0x0FFF);
        continue;
      }
    }
    // Normalised: the offset's paragraphs move into the segment.
    const uint32_t moved = uint32_t(offset) + span;
    segment = uint16_t(segment + (moved >> 4));
    offset = uint16_t(moved & 0x0F);
    if (relocations.size() == 0xFFFF) {
      problem = "the relocation table holds more than 65,535 entries";
      return false;
    }
    relocations.push_back({offset, segment});
  }
}

// The bytes that the packed header's pages give the MZ image, header
// included, as DOS reads them.
size_t mz_image_end(std::span<const uint8_t> file) {
  const size_t pages = word_at(file, page_count_at);
  const size_t last = word_at(file, last_page_bytes_at);
  size_t end = pages * page_bytes;
  if (last % page_bytes != 0 && pages != 0)
    end -= page_bytes - last % page_bytes;
  return end;
}

size_t paragraphs_of(size_t bytes) { return (bytes + 15) / 16; }

// The minimum allocation that leaves the unpacked program as much memory
// as the packed one asked for.
uint16_t rebuilt_min_extra(std::span<const uint8_t> packed,
                           size_t unpacked_image_bytes) {
  const size_t header = size_t(word_at(packed, header_paragraphs_at)) * 16;
  const size_t end = mz_image_end(packed);
  const size_t packed_image = end > header ? end - header : 0;
  const int64_t wanted = int64_t(paragraphs_of(packed_image)) +
                         word_at(packed, min_extra_at) -
                         int64_t(paragraphs_of(unpacked_image_bytes));
  return uint16_t(wanted < 0 ? 0 : wanted > 0xFFFF ? 0xFFFF : wanted);
}

// The MZ file in one piece, with room for the image and the overlay
// taken at once.
std::vector<uint8_t> rebuild(std::span<const uint8_t> packed,
                             std::span<const uint8_t> block,
                             const std::vector<Relocation> &relocations,
                             std::span<const uint8_t> image) {
  const size_t table_end = mz_header_bytes + 4 * relocations.size();
  const size_t header = (table_end + page_bytes - 1) / page_bytes * page_bytes;
  const size_t mz_bytes = header + image.size();
  const size_t overlay = mz_image_end(packed);
  const size_t overlay_bytes =
      overlay < packed.size() ? packed.size() - overlay : 0;
  std::vector<uint8_t> file;
  file.reserve(mz_bytes + overlay_bytes);
  file.resize(header, 0);
  file[0] = 'M';
  file[1] = 'Z';
  put_word(file, last_page_bytes_at, uint16_t(mz_bytes % page_bytes));
  put_word(file, page_count_at,
           uint16_t((mz_bytes + page_bytes - 1) / page_bytes));
  put_word(file, relocation_count_at, uint16_t(relocations.size()));
  put_word(file, header_paragraphs_at, uint16_t(header / 16));
  put_word(file, min_extra_at, rebuilt_min_extra(packed, image.size()));
  put_word(file, max_extra_at, word_at(packed, max_extra_at));
  put_word(file, initial_ss_at, word_at(block, block_ss * 2));
  put_word(file, initial_sp_at, word_at(block, block_sp * 2));
  put_word(file, initial_ip_at, word_at(block, block_ip * 2));
  put_word(file, initial_cs_at, word_at(block, block_cs * 2));
  put_word(file, relocation_table_at, uint16_t(mz_header_bytes));
  for (size_t i = 0; i < relocations.size(); ++i) {
    put_word(file, mz_header_bytes + 4 * i, relocations[i].offset);
    put_word(file, mz_header_bytes + 4 * i + 2, relocations[i].segment);
  }
  file.insert(file.end(), image.begin(), image.end());
  if (overlay_bytes != 0)
    file.insert(file.end(), packed.begin() + ptrdiff_t(overlay), packed.end());
  return file;
}

LzexeUnpacked refusal(const char *problem) {
  LzexeUnpacked result;
  result.problem = problem;
  return result;
}

} // namespace

LzexeVersion lzexe_version(std::span<const uint8_t> file) {
  if (has_mark(file, "LZ91"))
    return LzexeVersion::v091;
  if (has_mark(file, "LZ09"))
    return LzexeVersion::v090;
  return LzexeVersion::none;
}

namespace {

// The image is made in room for the most a program may unpack to, kept by
// the thread from one file to the next and never cleared (the stream
// writes every byte it reads), then copied once into the rebuilt file.
uint8_t *image_room() {
  thread_local std::unique_ptr<uint8_t[]> room;
  if (!room)
    room.reset(new uint8_t[lzexe_output_limit]);
  return room.get();
}

LzexeUnpacked unpack_lzexe_anew(std::span<const uint8_t> file) {
  if (lzexe_version(file) != LzexeVersion::v091)
    return refusal("not packed with LZEXE 0.91");
  const size_t code_paragraph = size_t(word_at(file, header_paragraphs_at)) +
                                word_at(file, initial_cs_at);
  const size_t block_at = code_paragraph * 16;
  if (block_at + relocations_in_block > file.size())
    return refusal("the information block lies past the end of the file");
  const std::span<const uint8_t> block =
      file.subspan(block_at, block_words * 2);
  const size_t data_paragraphs = word_at(block, block_paragraphs * 2);
  if (data_paragraphs > code_paragraph)
    return refusal("the packed data would start before the file");
  const char *problem = nullptr;
  uint8_t *const image = image_room();
  size_t made = 0;
  const size_t data_at = (code_paragraph - data_paragraphs) * 16;
  if (!unpack_lzexe_stream(file.subspan(data_at, block_at - data_at), image,
                           made, problem))
    return refusal(problem);
  std::vector<Relocation> relocations;
  if (!read_relocations(file, block_at + relocations_in_block, relocations,
                        problem))
    return refusal(problem);
  LzexeUnpacked result;
  result.ok = true;
  result.file = rebuild(file, block, relocations, {image, made});
  return result;
}

} // namespace

std::shared_ptr<const LzexeUnpacked>
unpack_lzexe_shared(std::span<const uint8_t> file) {
  // The last file's bytes and what they unpacked to.
  thread_local std::vector<uint8_t> last_file;
  thread_local std::shared_ptr<const LzexeUnpacked> last_result;
  if (last_result && !last_file.empty() && last_file.size() == file.size() &&
      memcmp(last_file.data(), file.data(), file.size()) == 0)
    return last_result;
  last_result = std::make_shared<const LzexeUnpacked>(unpack_lzexe_anew(file));
  last_file.assign(file.begin(), file.end());
  return last_result;
}

LzexeUnpacked unpack_lzexe(std::span<const uint8_t> file) {
  return *unpack_lzexe_shared(file);
}
