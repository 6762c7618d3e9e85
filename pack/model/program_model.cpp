/*
 * Builds the ProgramModel from the program file, its header and the panel's findings, and refuses
 * a program whose layout differs from what packing relies on. A plain program becomes one root
 * image that holds the table. An overlaid one goes further: the manager's records are read from
 * the root image, the resident overlay is picked out and added as the second image, and the other
 * overlays follow, their files fetched through the opener. Each image gets its relocated offsets
 * in file order and in sorted order; the sorted list serves the relocation queries.
 */
#include "pack/model/program_model.h"

#include <algorithm>
#include <string.h>

#include "pack/ground/refusal.h"

namespace {

// The manager's entry: interrupts off, two segments and the stack pointer
// copied, then its data paragraph loaded (the word that follows).
constexpr uint8_t manager_signature[8] = {0xFA, 0x8C, 0xC7, 0x8C,
                                          0xD6, 0x8B, 0xCC, 0xBA};
constexpr uint32_t manager_data_at = 8;
// Overlay k's record stands at 16(k - 1) + 6 in the manager's data.
constexpr uint32_t first_record_at = 6;
constexpr uint32_t record_bytes = 16;
// Stops the walk through a list that lacks its end marker; a list of 1024 records with the marker
// after them still passes.
constexpr size_t most_records = 1024;
constexpr size_t most_name_bytes = 64;

// The place of the lowest bit set in `bits`, which is not 0.
uint32_t lowest_bit(uint64_t bits) {
#if defined(__GNUC__) || defined(__clang__)
  // The builtin is undefined for 0, so callers must stop before the bits run out, as the loop in
  // index_relocations does.
  return static_cast<uint32_t>(__builtin_ctzll(bits));
#else
  uint32_t place = 0;
  for (; (bits & 1) == 0; bits >>= 1)
    ++place;
  return place;
#endif
}

// A unit takes 4 bytes, so four fill a paragraph and a partly filled one counts whole: 5 units
// take 2 paragraphs.
uint16_t prefix_paragraphs(uint16_t units) {
  return static_cast<uint16_t>((uint32_t(units) + 3) / 4);
}

// The offsets in order: each marked in a map of the image's bytes, one bit
// a byte, and read back from it in order. Thousands of relocations take a
// fraction of what a sort takes; an offset met twice is kept twice.
void index_relocations(LoadedImage &image) {
  // One 64-bit word covers 64 image bytes. The rounding up gives a short tail its own word, and an
  // empty image gets none.
  std::vector<uint64_t> marked((size_t(image.size) + 63) / 64, 0);
  bool twice = false;
  for (uint32_t offset : image.relocated) {
    if (offset / 64 >= marked.size()) {
      twice = true; // past the image: sorted as it is, for the checks
      continue;
    }
    uint64_t &word = marked[offset / 64];
    const uint64_t bit = uint64_t(1) << (offset % 64);
    // A bit can mark an offset only once, so a repeat has to be noted here, before the mark hides
    // it.
    twice |= (word & bit) != 0;
    word |= bit;
  }
  std::vector<uint32_t> &sorted = image.relocated_sorted;
  if (twice) {
    sorted = image.relocated;
    std::sort(sorted.begin(), sorted.end());
  } else {
    // Without repeats the map holds as many set bits as there are offsets, so next ends exactly at
    // the end of sorted. A repeat would leave entries unwritten, which is why that case takes the
    // sort instead.
    sorted.resize(image.relocated.size());
    uint32_t *next = sorted.data();
    // Clearing the lowest set bit each time yields the offsets in rising order: bit 5 of word 2
    // stands for offset 133.
    for (size_t w = 0; w < marked.size(); ++w)
      for (uint64_t bits = marked[w]; bits != 0; bits &= bits - 1)
        *next++ = uint32_t(w * 64) + lowest_bit(bits);
  }
  // The loader adds the load segment to each relocated word once: a word
  // relocated twice, or two that share a byte, hold no paragraph that
  // packing could move.
  const std::vector<uint32_t> &words = image.relocated_sorted;
  // Sorted order makes neighbours enough to compare: offsets 100 and 101 share a byte and are
  // refused, 100 and 102 pass. Lists of none or one skip the loop.
  for (size_t i = 1; i < words.size(); ++i)
    if (words[i] - words[i - 1] < 2)
      refuse(Refusal::overlapping_relocations,
             "two relocations lie on the same byte, at image offset " +
                 std::to_string(words[i]));
}

void check_table(const ProgramModel &model, const PanelFindings &found) {
  const LoadedImage &image = model.images[model.table_image];
  // The comparison with the image's paragraph must come before table_offset, whose unsigned
  // subtraction would wrap for a table that starts below its image.
  if (model.n == 0 || model.tseg < image.paragraph ||
      !inside(image.size, model.table_offset(), uint32_t(model.n) * 16))
    refuse(Refusal::table_mismatch,
           "the symbol table the panel found (" + hex_word(model.tseg) + ", " +
               std::to_string(model.n) + " entries) is not inside " +
               model.where(model.table_image, 0));
  const uint8_t *table =
      model.bytes_of(model.table_image) + model.table_offset();
  // The count is compared first so that memcmp does not read past the panel's entries. Equal bytes
  // show that the model and the panel's run mean the same table.
  if (found.entries.size() != model.n ||
      memcmp(table, found.entries.data(), size_t(model.n) * 16) != 0)
    refuse(Refusal::table_mismatch,
           "the panel read its symbol table from another place than " +
               hex_word(model.tseg));
}

// The MZ load image, with its relocations, as the first image of the model.
void add_root_image(ProgramModel &model) {
  // The file index and paragraph keep their default 0: the root lies in files[0] and starts the
  // load image. It has to be pushed first, since root_image is index 0.
  LoadedImage root;
  root.file_offset = model.mz.image_start;
  root.size = model.mz.image_size;
  root.relocated.resize(model.mz.relocations.size());
  uint32_t *linear = root.relocated.data();
  for (const SegOff &place : model.mz.relocations)
    *linear++ = place.linear();
  index_relocations(root);
  model.images.push_back(std::move(root));
}

// What follows a plain program's load image is kept as it is, but it
// stands 16 bytes nearer the file's start for each entry removed: a
// program that reads it by its place in the file would read other bytes.
// Real programs have zeros there, if anything.
void check_after_image(const ProgramModel &model) {
  const std::vector<uint8_t> &file = model.files[0].bytes();
  // read_mz guarantees that the image ends within the file, so this start is in range, and a file
  // that ends with its image has nothing to check.
  for (size_t at = model.mz.image_end(); at < file.size(); ++at)
    if (file[at] != 0)
      refuse(Refusal::data_after_image,
             "the file holds " +
                 std::to_string(file.size() - model.mz.image_end()) +
                 " bytes after its load image, not all zeros, which packing "
                 "would move");
}

// table_image keeps its default, root_image, so check_table looks for the table in the load image
// itself.
ProgramModel plain_model(ProgramModel model, const PanelFindings &found) {
  check_after_image(model);
  add_root_image(model);
  check_table(model, found);
  return model;
}

// --- Overlaid programs -------------------------------------------------

[[noreturn]] void layout_refusal(const std::string &what) {
  refuse(Refusal::overlay_layout, "the overlay manager's records: " + what);
}

std::string record_name(const ProgramModel &model, uint32_t data,
                        uint16_t offset) {
  const LoadedImage &root = model.images[root_image];
  const uint8_t *bytes = model.bytes_of(root_image);
  std::string name;
  // A name must reach its zero byte inside the root image. Running off the image, a byte outside
  // 0x21 to 0x7D such as a space, or a 65th character all end in the refusal below.
  for (uint32_t at = data + offset; at < root.size; ++at) {
    if (bytes[at] == 0)
      return name;
    if (bytes[at] < 0x21 || bytes[at] > 0x7D || name.size() >= most_name_bytes)
      break;
    name += static_cast<char>(bytes[at]);
  }
  layout_refusal("an overlay's file name at " + hex_word(offset) +
                 " is not a name");
}

void read_records(ProgramModel &model, const PanelFindings &found) {
  const LoadedImage &root = model.images[root_image];
  const uint32_t entry =
      uint32_t(model.mz.initial_cs) * 16 + model.mz.initial_ip;
  // The range covers the 8 signature bytes and the data word after them, so memcmp stays inside
  // the image. The short-circuit order matters: the bytes are compared only once the range holds.
  if (!inside(root.size, entry, sizeof manager_signature + 2) ||
      memcmp(model.bytes_of(root_image) + entry, manager_signature,
             sizeof manager_signature) != 0 ||
      model.word(root_image, entry + manager_data_at) != found.manager_data)
    layout_refusal("the manager's entry code is not where the panel found it");
  // The records lie in the data segment the panel's run found.
  const uint32_t data = uint32_t(found.manager_data) * 16;
  for (uint32_t at = data + first_record_at;; at += record_bytes) {
    // Only the flags word is required at first, because the end marker may be the last word of the
    // image; the full 16 bytes are required once the marker is ruled out.
    if (!inside(root.size, at, 2) || model.records.size() > most_records)
      layout_refusal("the list of records has no end");
    OverlayRecord record;
    record.at = at;
    record.flags = model.word(root_image, at);
    if (record.flags == overlay_flags::end_of_list)
      break;
    if (!inside(root.size, at, record_bytes))
      layout_refusal("a record runs past the load image");
    record.unit_count = model.word(root_image, at + 2);
    record.load = model.word(root_image, at + 4);
    record.end = model.word(root_image, at + 6);
    record.name_offset = model.word(root_image, at + 8);
    // The file paragraph is 32 bits wide, low word first: words 0x2345 and 0x0001 give 0x12345.
    record.file_paragraph = model.word(root_image, at + 10) |
                            uint32_t(model.word(root_image, at + 12)) << 16;
    record.size = model.word(root_image, at + 14);
    record.name = record_name(model, data, record.name_offset);
    // The manager relocates the load and end paragraphs; the flags, the
    // unit count, the name's offset, the file paragraph and the size are
    // plain numbers.
    const LoadedImage &r = model.images[root_image];
    // relocation_on also catches a word that starts one byte early, so the second range sees words
    // from at + 7 on. The legitimate one at at + 6 starts before that and is not counted.
    if (!r.is_relocated(at + 4) || !r.is_relocated(at + 6) ||
        r.relocation_on(at, 4) || r.relocation_on(at + 8, 8))
      layout_refusal("overlay " + record.name +
                     " is not relocated as the manager's records are");
    model.records.push_back(record);
  }
}

// The terminal descriptor is the resident overlay's record seen from its
// unit count on: the panel's copy must be exactly that record.
bool is_terminal(const OverlayRecord &record, const OverlayDescriptor &t) {
  // The marker must equal the flags value that closes the list, which fits only a record with
  // nothing after it.
  return t.prefix_units == record.unit_count &&
         t.base_paragraph == record.load && t.unused_04 == record.end &&
         t.names_offset == record.name_offset &&
         t.file_paragraph == record.file_paragraph &&
         t.unused_0c == record.size && t.marker == overlay_flags::end_of_list;
}

void find_resident(ProgramModel &model, const PanelFindings &found) {
  size_t residents = 0;
  for (size_t i = 0; i < model.records.size(); ++i) {
    const OverlayRecord &record = model.records[i];
    // The end marker has this bit set too, but read_records stops at it and does not store it.
    if (record.flags & overlay_flags::loaded_now)
      layout_refusal("overlay " + record.name + " is marked as loaded");
    if (record.flags & overlay_flags::at_start_up) {
      model.resident_record = i;
      ++residents;
    }
  }
  // This must precede any use of resident_record: with no resident it would still be 0 and name an
  // ordinary overlay, and with several it would name the last.
  if (residents != 1)
    layout_refusal(std::to_string(residents) +
                   " overlays are loaded at start-up, not one");
  const OverlayRecord &resident = model.records[model.resident_record];
  // The resident has to be the last record. At least one record exists by now, as one resident was
  // counted.
  if (model.resident_record + 1 != model.records.size() ||
      !is_terminal(resident, found.terminal))
    layout_refusal("the resident overlay is not the panel's terminal "
                   "descriptor");
  if (found.code_in_overlay)
    layout_refusal("the start-up code lies in the overlay area");
  if (resident.flags & overlay_flags::next_overlay)
    layout_refusal("another overlay is loaded with the resident one");
  if (resident.load != model.tseg)
    layout_refusal("the resident overlay does not start with the table");
  // A root that ends in the paragraph just before tseg passes; one paragraph more is refused.
  if (model.mz.image_paragraphs() > model.tseg)
    layout_refusal("the root reaches into the symbol table");
}

// The overlay's units (offset, segment of the load image) as offsets of
// the words they relocate in its image.
void read_units(const ProgramModel &model, LoadedImage &image,
                const std::string &name) {
  const std::vector<uint8_t> &file = model.files[image.file].bytes();
  for (uint16_t i = 0; i < image.unit_count; ++i) {
    const SegOff unit{word_of(file, image.units_at + 4u * i),
                      word_of(file, image.units_at + 4u * i + 2)};
    const uint32_t base = uint32_t(image.paragraph) * 16;
    // The test against base comes first so that the subtraction cannot wrap. For an image at
    // paragraph 0x1000, the unit 1000:0012 is linear 0x10012 and becomes offset 0x12.
    if (unit.linear() < base || !inside(image.size, unit.linear() - base, 2))
      layout_refusal("a unit of " + name + " points outside its image");
    image.relocated.push_back(unit.linear() - base);
  }
  index_relocations(image);
}

LoadedImage overlay_image(const ProgramModel &model, size_t file,
                          size_t record_index) {
  const OverlayRecord &record = model.records[record_index];
  LoadedImage image;
  image.file = file;
  image.record = record_index;
  image.paragraph = record.load;
  image.size = uint32_t(record.size) * 16;
  image.unit_count = record.unit_count;
  // 64-bit sums are needed because a file paragraph of 0x10000000 times 16 would wrap to 0 in 32
  // bits. The units come first, padded to a paragraph, then the image: paragraph 0x200 with 5
  // units puts the units at 0x2000 and the image at 0x2020.
  const uint64_t units_at = uint64_t(record.file_paragraph) * 16;
  const uint64_t image_at =
      units_at + prefix_paragraphs(record.unit_count) * 16u;
  // The end of the image is tested on the wide values, before they are narrowed into the
  // LoadedImage.
  if (image_at + image.size > model.files[file].bytes().size())
    refuse(Refusal::truncated, model.files[file].name +
                                   " ends before overlay " + record.name +
                                   "'s image does");
  image.units_at = uint32_t(units_at);
  image.file_offset = uint32_t(image_at);
  read_units(model, image, record.name);
  return image;
}

void add_resident(ProgramModel &model) {
  const OverlayRecord &record = model.records[model.resident_record];
  if (uint64_t(record.file_paragraph) * 16 < model.mz.image_end())
    layout_refusal("the resident overlay lies inside the MZ image");
  LoadedImage image = overlay_image(model, 0, model.resident_record);
  // The resident overlay must end exactly where the program file ends, so nothing behind it could
  // shift when the table shrinks.
  if (uint64_t(image.file_offset) + image.size != model.files[0].bytes().size())
    layout_refusal("the program file holds more after the resident overlay");
  // Only the root has been pushed so far, so this lands at index 1, resident_image. table_image
  // then directs check_table to it.
  model.images.push_back(std::move(image));
  model.table_image = resident_image;
}

size_t overlay_file(ProgramModel &model, const OverlayRecord &record,
                    const OverlayOpener &open_overlay) {
  if (record.name.find_first_of("\\/:") != std::string::npos)
    layout_refusal("overlay " + record.name + " is named with a path");
  ProgramFile file;
  std::string problem;
  if (!open_overlay(record.name, file, problem))
    refuse(Refusal::missing_overlay,
           "the overlay file " + record.name + ": " + problem);
  if (file.path == model.files[0].path)
    layout_refusal("overlay " + record.name + " is stored in the program file");
  // Overlays stored in one host file share a single files entry. The search starts at 1 because
  // the program itself, entry 0, was ruled out just above.
  for (size_t i = 1; i < model.files.size(); ++i)
    if (model.files[i].path == file.path)
      return i;
  model.files.push_back(std::move(file));
  return model.files.size() - 1;
}

void add_overlays(ProgramModel &model, const OverlayOpener &open_overlay) {
  for (size_t i = 0; i < model.records.size(); ++i) {
    // The resident already has its image. As it is the last record, record i of the others becomes
    // images[i + 2].
    if (i == model.resident_record)
      continue;
    const OverlayRecord &record = model.records[i];
    // The overlay area lies between the root and the table, so cutting
    // the table moves no overlay.
    if (record.load < model.mz.image_paragraphs() || record.end > model.tseg ||
        record.end < record.load)
      layout_refusal("overlay " + record.name +
                     " is not loaded between the root and the table");
    const size_t file = overlay_file(model, record, open_overlay);
    model.images.push_back(overlay_image(model, file, i));
  }
}

ProgramModel overlaid_model(ProgramModel model, const PanelFindings &found,
                            const OverlayOpener &open_overlay) {
  // Each step feeds the next: the records are read from the root image, the resident is chosen
  // among the records, add_resident sets table_image, and check_table depends on it. Overlay files
  // are opened last, once the resident and the table have passed.
  add_root_image(model);
  read_records(model, found);
  find_resident(model, found);
  add_resident(model);
  check_table(model, found);
  add_overlays(model, open_overlay);
  return model;
}

} // namespace

bool LoadedImage::relocation_on(uint32_t offset, uint32_t count) const {
  // A relocated word covers two bytes, so one that starts at offset - 1 still touches the range:
  // for offset 8 and count 8, words at 7 to 15 count. Offset 0 has no byte before it and is not
  // lowered.
  const uint32_t from = offset == 0 ? 0 : offset - 1;
  const auto word =
      std::lower_bound(relocated_sorted.begin(), relocated_sorted.end(), from);
  return word != relocated_sorted.end() && *word < offset + count;
}

bool LoadedImage::is_relocated(uint32_t offset) const {
  // Only an exact start matches, not a word's second byte. Like relocation_on, this needs
  // relocated_sorted as index_relocations leaves it.
  return std::binary_search(relocated_sorted.begin(), relocated_sorted.end(),
                            offset);
}

void ProgramModel::word_past_image(size_t image, uint32_t offset) const {
  refuse(Refusal::truncated,
         "a word at " + where(image, offset) + " lies past its image");
}

bool ProgramModel::in_memory(uint32_t linear, uint32_t count, size_t &image,
                             uint32_t &offset) const {
  // The search ends with the resident overlay, because the images after it are loaded into the
  // area between root and table and their addresses may coincide. The two outputs are set only
  // when true is returned.
  const size_t last = overlaid ? resident_image : root_image;
  for (size_t i = 0; i <= last; ++i) {
    const uint32_t base = uint32_t(images[i].paragraph) * 16;
    if (linear >= base && inside(images[i].size, linear - base, count)) {
      image = i;
      offset = linear - base;
      return true;
    }
  }
  return false;
}

std::string ProgramModel::where(size_t image, uint32_t offset) const {
  const LoadedImage &place = images[image];
  // Messages give the address in the load image, not the offset within the overlay or its file.
  const uint32_t linear = uint32_t(place.paragraph) * 16 + offset;
  std::string text = segment_offset(linear);
  if (image == root_image)
    return text;
  return text + " (" +
         (image == resident_image && overlaid
              ? std::string("the resident overlay")
              : "overlay " + records[place.record].name) +
         ")";
}

ProgramModel model_program(ProgramFile program, MzProgram mz,
                           const PanelFindings &found,
                           const OverlayOpener &open_overlay) {
  ProgramModel model;
  model.mz = std::move(mz);
  model.files.push_back(std::move(program));
  model.overlaid = found.overlaid;
  model.tseg = found.symtab_start;
  model.n = found.symbol_count;
  // The image's paragraphs plus the header's minimum extra can exceed 16 bits, so the sum is made
  // in 32 and held at 0xFFFF rather than wrapping.
  const uint32_t highest = model.mz.image_paragraphs() + model.mz.min_extra;
  model.highest = static_cast<uint16_t>(std::min<uint32_t>(highest, 0xFFFF));
  // A different header size means the findings belong to another file than this header, so nothing
  // built on them would hold.
  if (found.header_paragraphs != model.mz.image_start / 16)
    refuse(Refusal::table_mismatch, "the panel read another header");
  return model.overlaid ? overlaid_model(std::move(model), found, open_overlay)
                        : plain_model(std::move(model), found);
}
