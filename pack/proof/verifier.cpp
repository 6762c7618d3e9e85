#include "pack/proof/verifier.h"

#include <algorithm>
#include <string.h>
#include <utility>

#include "pack/ground/refusal.h"

namespace {

[[noreturn]] void differs(const std::string &what) {
  refuse(Refusal::verify_failed,
         "the packed program does not prove equal to the original: " + what);
}

// An entry as the packed table must hold it: the same name, and the far
// pointer whose relocated segment has moved with the cut.
SymbolEntry moved_entry(const ReadProgram &original, const TableCut &cut,
                        uint16_t entry) {
  SymbolEntry moved = original.found.entries[entry];
  moved.zero_word = 0;
  if (original.analysis.entry_relocated[entry])
    moved.address.segment =
        cut.moved_value(original.model, moved.address.segment);
  return moved;
}

const uint8_t *packed_entry(const ReadProgram &packed, uint32_t entry) {
  return packed.model.bytes_of(packed.model.table_image) +
         packed.model.table_offset() + entry * 16;
}

void check_panel(const ReadProgram &original, const TableCut &cut,
                 const ReadProgram &packed) {
  const uint32_t distinct = original.model.n - cut.removed;
  if (packed.found.symtab_start != original.model.tseg ||
      packed.found.symbol_count != distinct ||
      packed.found.duplicate_count != 0 ||
      packed.found.unique_table.size() != distinct)
    differs("the panel finds " + std::to_string(packed.found.symbol_count) +
            " entries and " + std::to_string(packed.found.duplicate_count) +
            " duplicates in it");
}

// The packed table: the original's distinct entries in the UniqueTable's
// order, each once.
void check_table(const ReadProgram &original, const TableCut &cut,
                 const ReadProgram &packed) {
  // An entry's name and far pointer, its bytes 10 and 11 left out, as two
  // numbers: equal keys are equal entries, and numbers sort fast.
  using Key = std::pair<uint64_t, uint64_t>;
  std::vector<Key> keys;
  keys.reserve(original.model.n);
  for (uint16_t k = 0; k < original.model.n; ++k) {
    if (!cut.kept[k])
      continue;
    const SymbolEntry expected = moved_entry(original, cut, k);
    const uint8_t *entry = packed_entry(packed, cut.record_of[k]);
    if (memcmp(entry, &expected, sizeof expected) != 0)
      differs("entry " + std::to_string(cut.record_of[k]) +
              " of the packed table is not the original's entry " +
              std::to_string(k));
    uint8_t bytes[16] = {};
    memcpy(bytes, entry, 10);
    memcpy(bytes + 10, entry + 12, 4);
    Key key;
    memcpy(&key.first, bytes, 8);
    memcpy(&key.second, bytes + 8, 8);
    keys.push_back(key);
  }
  std::sort(keys.begin(), keys.end());
  if (std::adjacent_find(keys.begin(), keys.end()) != keys.end())
    differs("the packed table holds an entry twice");
}

// Both programs' procedures and symbol operands are listed in the order of
// their places, which the cut keeps: they pair off one by one.
void check_instruction(const ReadProgram &original, const TableCut &cut,
                       const ReadProgram &packed, size_t image,
                       const Instruction &a, const Instruction &b,
                       const SymbolUse *&use_a, const SymbolUse *&use_b) {
  uint32_t moved;
  cut.moves_to(original.model, image, a.at, moved);
  const uint8_t *before = original.model.bytes_of(image) + a.at;
  const uint8_t *after = packed.model.bytes_of(image) + b.at;
  if (b.at != moved || a.length != b.length ||
      a.operand_class != b.operand_class || before[0] != after[0])
    differs("an instruction at " + original.model.where(image, a.at) +
            " decodes otherwise");
  if (a.operand_class != operand_class::symbol) {
    if (memcmp(before, after, a.length) != 0)
      differs("the operand at " + original.model.where(image, a.at) +
              " changed");
    return;
  }
  const SymbolUse &ua = *use_a++, &ub = *use_b++;
  if (ua.image != image || ua.operand != a.at + 1 || ub.image != image ||
      ub.operand != b.at + 1)
    differs("a symbol operand at " + original.model.where(image, a.at) +
            " is not found");
  const SymbolEntry expected = moved_entry(original, cut, ua.entry);
  const uint8_t *entry = packed_entry(packed, ub.entry);
  if (memcmp(entry, expected.name, 10) != 0 ||
      memcmp(entry + 12, &expected.address, 4) != 0)
    differs("the symbol operand at " + original.model.where(image, a.at) +
            " names another entry");
}

void check_procedures(const ReadProgram &original, const TableCut &cut,
                      const ReadProgram &packed) {
  const std::vector<Procedure> &a = original.analysis.procedures;
  const std::vector<Procedure> &b = packed.analysis.procedures;
  if (a.size() != b.size() ||
      original.analysis.uses.size() != packed.analysis.uses.size())
    differs("it has " + std::to_string(b.size()) + " procedures");
  const SymbolUse *use_a = original.analysis.uses.data();
  const SymbolUse *use_b = packed.analysis.uses.data();
  for (size_t p = 0; p < a.size(); ++p) {
    uint32_t stub;
    cut.moves_to(original.model, a[p].image, a[p].stub, stub);
    if (b[p].image != a[p].image || b[p].stub != stub ||
        b[p].instructions.size() != a[p].instructions.size())
      differs("the procedure at " +
              original.model.where(a[p].image, a[p].stub) +
              " is not found whole");
    for (size_t i = 0; i < a[p].instructions.size(); ++i)
      check_instruction(original, cut, packed, a[p].image, a[p].instructions[i],
                        b[p].instructions[i], use_a, use_b);
  }
}

// The words of a packed image that may differ from the original's, each
// list in order: its relocated words, its symbol operands, and for the
// root of an overlaid program the two counts of the resident overlay's
// record.
struct ChangedWords {
  std::vector<uint32_t> relocated, operands, record;

  // The questions come in the order of the bytes, so each list is walked
  // once, from where the last question left it; a question out of that
  // order walks them again from their starts.
  bool has(uint32_t byte) {
    if (byte < last_)
      next_[0] = next_[1] = next_[2] = 0;
    last_ = byte;
    return holds(relocated, next_[0], byte) ||
           holds(operands, next_[1], byte) || holds(record, next_[2], byte);
  }

private:
  // Whether a word of the list lies on the byte: starts at it or before it.
  static bool holds(const std::vector<uint32_t> &words, size_t &next,
                    uint32_t byte) {
    while (next < words.size() && words[next] + 1 < byte)
      ++next;
    return next < words.size() && words[next] <= byte;
  }

  size_t next_[3] = {};
  uint32_t last_ = 0;
};

// The relocated words of each image: the same ones, moved with their
// places; a BASE holds the table's start, any other word its moved value.
void check_relocated(const ReadProgram &original, const TableCut &cut,
                     const ReadProgram &packed, size_t image,
                     std::vector<uint32_t> &expected) {
  const LoadedImage &before = original.model.images[image];
  BaseWords bases(original.analysis, image);
  for (uint32_t word : before.relocated_sorted) {
    uint32_t to;
    const bool base = bases.at(word);
    if (!cut.moves_to(original.model, image, word, to))
      continue;
    expected.push_back(to);
    const uint16_t value =
        base
            ? original.model.tseg
            : cut.moved_value(original.model, original.model.word(image, word));
    if (packed.model.word(image, to) != value)
      differs("the relocated word at " + original.model.where(image, word) +
              " holds " + hex_word(packed.model.word(image, to)));
  }
  // The cut keeps the order of what it keeps: the list stays sorted.
  if (expected != packed.model.images[image].relocated_sorted)
    differs("the relocations of " + original.model.where(image, 0) +
            "'s image are not the original's, moved");
}

// Calls `look(at, bytes)` for each stretch of `stretch` bytes (the last
// may be shorter) where the two differ, in order.
template <class Look>
void each_differing_stretch(const uint8_t *before, const uint8_t *after,
                            uint32_t count, uint32_t stretch,
                            const Look &look) {
  for (uint32_t at = 0; at < count; at += stretch) {
    const uint32_t bytes = std::min(stretch, count - at);
    if (memcmp(before + at, after + at, bytes) != 0)
      look(at, bytes);
  }
}

// Bytes that must be equal, but where `changed` marks them in the packed
// image. Most of an image is equal byte for byte: it is compared in large
// blocks, a block that differs in small chunks, and only a chunk that
// differs byte by byte.
void compare_run(const ProgramModel &a, size_t image, const uint8_t *before,
                 const uint8_t *after, ChangedWords &changed, uint32_t to,
                 uint32_t from, uint32_t count) {
  constexpr uint32_t block = 4096, chunk = 64;
  each_differing_stretch(
      before, after, count, block, [&](uint32_t at, uint32_t bytes) {
        each_differing_stretch(
            before + at, after + at, bytes, chunk,
            [&](uint32_t in_block, uint32_t chunk_bytes) {
              const uint32_t first = at + in_block;
              for (uint32_t i = first; i < first + chunk_bytes; ++i)
                if (before[i] != after[i] && !changed.has(to + i))
                  differs("the byte at " + a.where(image, from + i) +
                          " changed");
            });
      });
}

// Every other byte of each image is the original's, in its moved place:
// before the table, each kept entry, and after the table.
void check_images(const ReadProgram &original, const TableCut &cut,
                  const ReadProgram &packed) {
  const ProgramModel &a = original.model;
  const ProgramModel &b = packed.model;
  if (a.images.size() != b.images.size())
    differs("it loads another number of images");
  for (size_t i = 0; i < a.images.size(); ++i) {
    const uint32_t size = a.images[i].size;
    const uint32_t shrink = i == a.table_image ? cut.removed * 16u : 0;
    if (b.images[i].size != size - shrink ||
        b.images[i].paragraph != a.images[i].paragraph)
      differs(a.where(i, 0) + "'s image has another size");
    ChangedWords changed;
    check_relocated(original, cut, packed, i, changed.relocated);
    for (const SymbolUse &use : packed.analysis.uses)
      if (use.image == i)
        changed.operands.push_back(use.operand);
    if (a.overlaid && i == root_image) {
      const uint32_t record = a.records[a.resident_record].at;
      changed.record = {record + 2, record + 14}; // unit count, size
    }
    const uint8_t *before = a.bytes_of(i);
    const uint8_t *after = b.bytes_of(i);
    if (i != a.table_image) {
      compare_run(a, i, before, after, changed, 0, 0, size);
      continue;
    }
    const uint32_t first = a.table_offset();
    const uint32_t last = first + uint32_t(a.n) * 16;
    compare_run(a, i, before, after, changed, 0, 0, first);
    for (uint16_t k = 0; k < a.n; ++k)
      if (cut.kept[k]) {
        const uint32_t to = first + cut.record_of[k] * 16u;
        compare_run(a, i, before + first + k * 16u, after + to, changed, to,
                    first + k * 16u, 16);
      }
    compare_run(a, i, before + last, after + last - shrink, changed,
                last - shrink, last, size - last);
  }
}

bool same_bytes(const std::vector<uint8_t> &a, size_t a_at,
                const std::vector<uint8_t> &b, size_t b_at, size_t count) {
  return inside(a.size(), a_at, count) && inside(b.size(), b_at, count) &&
         memcmp(a.data() + a_at, b.data() + b_at, count) == 0;
}

std::vector<uint32_t> moved_linear(const ProgramModel &model,
                                   const TableCut &cut, size_t image,
                                   const std::vector<SegOff> &places) {
  const uint32_t base = uint32_t(model.images[image].paragraph) * 16;
  std::vector<uint32_t> moved;
  for (const SegOff &place : places) {
    uint32_t to;
    if (cut.moves_to(model, image, place.linear() - base, to))
      moved.push_back(base + to);
  }
  return moved;
}

std::vector<uint32_t> linear_of(const std::vector<SegOff> &places) {
  std::vector<uint32_t> linear;
  for (const SegOff &place : places)
    linear.push_back(place.linear());
  return linear;
}

// The header's fields that packing changes, each at its expected value;
// every other header byte as it was.
void check_header(const ReadProgram &original, const TableCut &cut,
                  const ReadProgram &packed, size_t relocation_bytes) {
  const std::vector<uint8_t> &a = original.model.files[0].bytes();
  const std::vector<uint8_t> &b = packed.model.files[0].bytes();
  const MzProgram &before = original.model.mz;
  const MzProgram &after = packed.model.mz;
  const bool overlaid = original.model.overlaid;
  const uint16_t ss = cut.moved_value(original.model, before.initial_ss);
  const uint16_t cs = cut.moved_value(original.model, before.initial_cs);
  const uint16_t min_extra =
      static_cast<uint16_t>(before.min_extra - (overlaid ? cut.removed : 0));
  if (after.image_start != before.image_start || after.initial_ss != ss ||
      after.initial_cs != cs || after.min_extra != min_extra ||
      after.relocation_table != before.relocation_table)
    differs("the MZ header's fields are not as packing sets them");
  // The bytes that may change, in order: the fields packing sets and the
  // relocation table (checked apart); every stretch between them is
  // compared at once, and byte by byte only where it differs.
  std::vector<std::pair<size_t, size_t>> skipped;
  for (size_t at : {mz::last_page_bytes, mz::page_count, mz::relocation_count,
                    mz::min_extra, mz::initial_ss, mz::initial_cs})
    skipped.emplace_back(at, at + 2);
  skipped.emplace_back(before.relocation_table,
                       before.relocation_table + relocation_bytes);
  std::sort(skipped.begin(), skipped.end());
  size_t next = 0;
  const auto compare_to = [&](size_t end) {
    end = std::min<size_t>(end, before.image_start);
    if (end <= next ||
        memcmp(a.data() + next, b.data() + next, end - next) == 0)
      return;
    for (size_t i = next; i < end; ++i)
      if (a[i] != b[i])
        differs("the header's byte " + std::to_string(i) + " changed");
  };
  for (const auto &[from, to] : skipped) {
    compare_to(from);
    next = std::max(next, to);
  }
  compare_to(before.image_start);
  for (size_t at = after.relocations.size() * 4; at < relocation_bytes; ++at)
    if (b[before.relocation_table + at] != 0)
      differs("the relocation table's freed slots are not clear");
}

void check_plain_file(const ReadProgram &original, const TableCut &cut,
                      const ReadProgram &packed) {
  const std::vector<uint8_t> &a = original.model.files[0].bytes();
  const std::vector<uint8_t> &b = packed.model.files[0].bytes();
  const MzProgram &before = original.model.mz;
  const MzProgram &after = packed.model.mz;
  if (b.size() != a.size() - cut.removed * 16u ||
      after.image_size != before.image_size - cut.removed * 16u)
    differs("its file is not smaller by 16 bytes for each entry removed");
  check_header(original, cut, packed, before.relocations.size() * 4);
  if (linear_of(after.relocations) !=
      moved_linear(original.model, cut, root_image, before.relocations))
    differs("its relocation table is not the original's, moved");
  if (!same_bytes(a, before.image_end(), b, after.image_end(),
                  a.size() - before.image_end()))
    differs("what follows its load image changed");
}

std::vector<SegOff> units_of(const ProgramModel &model, size_t image) {
  const LoadedImage &place = model.images[image];
  std::vector<SegOff> units;
  for (uint16_t i = 0; i < place.unit_count; ++i)
    units.push_back(SegOff{
        word_of(model.files[place.file].bytes(), place.units_at + 4u * i),
        word_of(model.files[place.file].bytes(), place.units_at + 4u * i + 2)});
  return units;
}

void check_overlaid_files(const ReadProgram &original, const TableCut &cut,
                          const ReadProgram &packed) {
  const ProgramModel &a = original.model;
  const ProgramModel &b = packed.model;
  const LoadedImage &resident_a = a.images[resident_image];
  const LoadedImage &resident_b = b.images[resident_image];
  const std::vector<uint8_t> &exe_a = a.files[0].bytes();
  const std::vector<uint8_t> &exe_b = b.files[0].bytes();
  check_header(original, cut, packed, 0);
  if (linear_of(b.mz.relocations) != linear_of(a.mz.relocations) ||
      b.mz.image_size != a.mz.image_size)
    differs("its root or its relocation table changed");
  const size_t root_end = a.mz.image_end();
  if (resident_b.units_at != resident_a.units_at ||
      !same_bytes(exe_a, root_end, exe_b, root_end,
                  resident_a.units_at - root_end))
    differs("what lies between its root and its resident overlay changed");
  if (linear_of(units_of(b, resident_image)) !=
      moved_linear(a, cut, resident_image, units_of(a, resident_image)))
    differs("the resident overlay's units are not the original's, moved");
  const uint32_t units_end = resident_b.units_at + resident_b.unit_count * 4u;
  for (uint32_t at = units_end; at < resident_b.file_offset; ++at)
    if (exe_b[at] != 0)
      differs("the resident overlay's units are not padded with zeros");
  const uint32_t saved_units = (uint32_t(resident_a.unit_count) + 3) / 4 -
                               (uint32_t(resident_b.unit_count) + 3) / 4;
  if (exe_b.size() != exe_a.size() - (cut.removed + saved_units) * 16u ||
      resident_b.file_offset + resident_b.size != exe_b.size())
    differs("its file is not smaller by exactly the entries and units removed");
  const OverlayRecord &record = b.records[b.resident_record];
  if (record.unit_count != resident_b.unit_count ||
      record.size != a.records[a.resident_record].size - cut.removed)
    differs("the resident overlay's record does not measure it");
  // The overlay files: the same sizes, and nothing changed outside their
  // images, which the image check has compared.
  for (size_t f = 1; f < a.files.size(); ++f) {
    const std::vector<uint8_t> &before = a.files[f].bytes();
    const std::vector<uint8_t> &after = b.files[f].bytes();
    if (after.size() != before.size())
      differs(a.files[f].name + " changed its size");
    // The file's images in order; every stretch outside them is compared
    // at once, and byte by byte only where it differs.
    std::vector<std::pair<size_t, size_t>> images;
    for (size_t i = resident_image + 1; i < a.images.size(); ++i)
      if (a.images[i].file == f)
        images.emplace_back(a.images[i].file_offset,
                            size_t(a.images[i].file_offset) + a.images[i].size);
    std::sort(images.begin(), images.end());
    images.emplace_back(before.size(), before.size());
    size_t next = 0;
    for (const auto &[from, to] : images) {
      const size_t end = std::min(from, before.size());
      if (end > next &&
          memcmp(before.data() + next, after.data() + next, end - next) != 0)
        for (size_t at = next; at < end; ++at)
          if (before[at] != after[at])
            differs(a.files[f].name + "'s byte " + std::to_string(at) +
                    " changed");
      next = std::max(next, to);
    }
  }
}

} // namespace

void verify_packed(const ReadProgram &original, const TableCut &cut,
                   const ReadProgram &packed) {
  if (packed.model.files.size() != original.model.files.size() ||
      packed.model.overlaid != original.model.overlaid)
    differs("it is made of other files");
  check_panel(original, cut, packed);
  check_table(original, cut, packed);
  check_procedures(original, cut, packed);
  check_images(original, cut, packed);
  if (original.model.overlaid)
    check_overlaid_files(original, cut, packed);
  else
    check_plain_file(original, cut, packed);
}
