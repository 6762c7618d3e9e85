#include "pack/cut/packer.h"

#include <string.h>

#include <stdexcept>

#include "pack/ground/refusal.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Where each image's packed bytes stand: which output file, from where.
struct ImagePlace {
  size_t file;
  size_t at;
};

// An image's bytes once the dropped entries are gone, appended to `out`.
void append_cut_image(const ProgramModel &model, const TableCut &cut,
                      size_t image, Bytes &out) {
  const uint8_t *bytes = model.bytes_of(image);
  const uint32_t size = model.images[image].size;
  if (image != model.table_image) {
    out.insert(out.end(), bytes, bytes + size);
    return;
  }
  const uint32_t first = model.table_offset();
  const uint32_t last = first + uint32_t(model.n) * 16;
  out.insert(out.end(), bytes, bytes + first);
  for (uint16_t k = 0; k < model.n; ++k)
    if (cut.kept[k])
      out.insert(out.end(), bytes + first + k * 16u,
                 bytes + first + k * 16u + 16);
  out.insert(out.end(), bytes + last, bytes + size);
}

void patch_relocated_words(const ProgramModel &model,
                           const ProgramAnalysis &analysis, const TableCut &cut,
                           const std::vector<ImagePlace> &places,
                           std::vector<Bytes> &files) {
  for (size_t i = 0; i < model.images.size(); ++i) {
    BaseWords bases(analysis, i);
    for (uint32_t word : model.images[i].relocated_sorted) {
      uint32_t to;
      const bool base = bases.at(word);
      if (!cut.moves_to(model, i, word, to))
        continue; // in a dropped entry
      const uint16_t value =
          base ? model.tseg : cut.moved_value(model, model.word(i, word));
      set_word(files[places[i].file], places[i].at + to, value);
    }
  }
}

void patch_symbol_operands(const ProgramModel &model,
                           const ProgramAnalysis &analysis, const TableCut &cut,
                           const std::vector<ImagePlace> &places,
                           std::vector<Bytes> &files) {
  for (const SymbolUse &use : analysis.uses) {
    const uint16_t index = cut.record_of[use.entry];
    if (index >= most_packed_entries)
      refuse(Refusal::packed_index_too_large,
             "the symbol operand at " + model.where(use.image, use.operand) +
                 " would name entry " + std::to_string(index) +
                 " of the packed table, past the 4,096 one segment holds");
    uint32_t to;
    cut.moves_to(model, use.image, use.operand, to);
    const ImagePlace &place = places[use.image];
    set_word(files[place.file], place.at + to, index);
  }
}

// The stack segment, which every real program has past the table and
// within its highest paragraph, where it moves with what lies there.
uint16_t moved_stack(const ProgramModel &model, const TableCut &cut) {
  const uint16_t ss = model.mz.initial_ss;
  if (ss < model.tend() || ss > model.highest)
    refuse(Refusal::stack_segment,
           "the stack segment, " + hex_word(ss) +
               (ss < model.tend() ? ", lies below the end of the symbol table"
                                  : ", lies above the program's highest "
                                    "paragraph"));
  return cut.moved_value(model, ss);
}

// The relocations of the image whose stored places are `places`, with
// those of dropped entries left out and the others moved with their words.
std::vector<SegOff> moved_places(const ProgramModel &model, const TableCut &cut,
                                 size_t image,
                                 const std::vector<SegOff> &places) {
  const uint32_t base = uint32_t(model.images[image].paragraph) * 16;
  std::vector<SegOff> moved;
  moved.reserve(places.size());
  for (const SegOff &place : places) {
    const uint32_t offset = place.linear() - base;
    uint32_t to;
    if (!cut.moves_to(model, image, offset, to))
      continue;
    moved.push_back(moved_down(place, static_cast<uint16_t>((offset - to) / 16),
                               model.tend()));
  }
  return moved;
}

// The places as the file stores them, 4 bytes each, from `at` of `out`,
// which holds room for them.
void store_places(Bytes &out, size_t at, const std::vector<SegOff> &places) {
  if (!inside(out.size(), at, places.size() * 4))
    throw std::out_of_range("relocations past the bytes written");
  uint8_t *to = out.data() + at;
  for (const SegOff &place : places) {
    to[0] = static_cast<uint8_t>(place.offset);
    to[1] = static_cast<uint8_t>(place.offset >> 8);
    to[2] = static_cast<uint8_t>(place.segment);
    to[3] = static_cast<uint8_t>(place.segment >> 8);
    to += 4;
  }
}

// A plain program: its header with the relocations that remain, the cut
// load image, and whatever followed the image, as it was.
Bytes plain_program(const ProgramModel &model, const TableCut &cut,
                    std::vector<ImagePlace> &places) {
  const Bytes &file = model.files[0].bytes();
  const MzProgram &mz = model.mz;
  Bytes out;
  out.reserve(file.size());
  out.insert(out.end(), file.begin(), file.begin() + mz.image_start);
  const std::vector<SegOff> relocations =
      moved_places(model, cut, root_image, mz.relocations);
  // The table's freed slots are cleared; the header keeps its size.
  memset(out.data() + mz.relocation_table, 0, mz.relocations.size() * 4);
  store_places(out, mz.relocation_table, relocations);
  set_word(out, mz::relocation_count,
           static_cast<uint16_t>(relocations.size()));
  set_word(out, mz::initial_ss, moved_stack(model, cut));
  // Every real program starts below its table; code in or past it would
  // move, and no program shows that moving its entry point is all it takes.
  if (mz.initial_cs >= model.tseg)
    refuse(Refusal::entry_past_table, "the entry point's segment, " +
                                          hex_word(mz.initial_cs) +
                                          ", lies in or past the symbol table");
  places.push_back(ImagePlace{0, out.size()});
  append_cut_image(model, cut, root_image, out);
  set_image_bytes(out, static_cast<uint32_t>(out.size()));
  out.insert(out.end(), file.begin() + mz.image_end(), file.end());
  return out;
}

std::vector<SegOff> read_units(const ProgramModel &model,
                               const LoadedImage &image) {
  std::vector<SegOff> units;
  const Bytes &file = model.files[image.file].bytes();
  for (uint16_t i = 0; i < image.unit_count; ++i)
    units.push_back(SegOff{word_of(file, image.units_at + 4u * i),
                           word_of(file, image.units_at + 4u * i + 2)});
  return units;
}

// An overlaid program: the root as it was but for the header's memory and
// stack and the resident overlay's record, then the resident overlay's
// units that remain and its cut image.
Bytes overlaid_program(const ProgramModel &model, const TableCut &cut,
                       std::vector<ImagePlace> &places) {
  const Bytes &file = model.files[0].bytes();
  const MzProgram &mz = model.mz;
  const LoadedImage &resident = model.images[resident_image];
  const OverlayRecord &record = model.records[model.resident_record];
  if (mz.min_extra < cut.removed)
    refuse(Refusal::overlay_layout,
           "the header asks for less memory than the table takes");
  Bytes out;
  out.reserve(file.size());
  out.insert(out.end(), file.begin(), file.begin() + resident.units_at);
  set_word(out, mz::min_extra,
           static_cast<uint16_t>(mz.min_extra - cut.removed));
  set_word(out, mz::initial_ss, moved_stack(model, cut));
  const std::vector<SegOff> units =
      moved_places(model, cut, resident_image, read_units(model, resident));
  set_word(out, mz.image_start + record.at + 2,
           static_cast<uint16_t>(units.size()));
  set_word(out, mz.image_start + record.at + 14,
           static_cast<uint16_t>(record.size - cut.removed));
  out.resize(resident.units_at + ((units.size() + 3) / 4) * 16, 0);
  store_places(out, resident.units_at, units);
  places.push_back(ImagePlace{0, mz.image_start});
  places.push_back(ImagePlace{0, out.size()});
  append_cut_image(model, cut, resident_image, out);
  return out;
}

} // namespace

std::vector<Bytes> pack_files(const ProgramModel &model,
                              const ProgramAnalysis &analysis,
                              const TableCut &cut) {
  std::vector<Bytes> files;
  std::vector<ImagePlace> places;
  if (!model.overlaid) {
    files.push_back(plain_program(model, cut, places));
  } else {
    files.push_back(overlaid_program(model, cut, places));
    // The overlays keep their places in their files.
    for (size_t f = 1; f < model.files.size(); ++f)
      files.push_back(model.files[f].bytes());
    for (size_t i = resident_image + 1; i < model.images.size(); ++i)
      places.push_back(
          ImagePlace{model.images[i].file, model.images[i].file_offset});
  }
  patch_relocated_words(model, analysis, cut, places, files);
  patch_symbol_operands(model, analysis, cut, places, files);
  return files;
}
