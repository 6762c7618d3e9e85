/*
 * Builds the cut from each entry's record number, then maps byte offsets, paragraph values and
 * stored far places from the uncut program to the cut one.
 */
#include "pack/cut/table_cut.h"

#include <algorithm>

TableCut cut_of(const ProgramModel &model, const PanelFindings &found) {
  TableCut cut;
  cut.record_of = found.record_of;
  cut.kept.assign(model.n, false);
  uint32_t next = 0;
  // Matching `next` finds first copies only if record numbers rise by first appearance: 0, 1, 0, 2
  // keeps entries 0, 1 and 3 and removes one.
  for (uint16_t k = 0; k < model.n; ++k)
    if (cut.record_of[k] == next) {
      cut.kept[k] = true;
      ++next;
    }
  cut.removed = static_cast<uint16_t>(model.n - next);
  return cut;
}

bool TableCut::moves_to(const ProgramModel &model, size_t image,
                        uint32_t offset, uint32_t &to) const {
  to = offset;
  if (image != model.table_image)
    return true;
  const uint32_t first = model.table_offset();
  const uint32_t last = first + uint32_t(model.n) * 16;
  if (offset < first)
    return true;
  if (offset >= last) {
    to = offset - uint32_t(removed) * 16;
    return true;
  }
  const uint32_t entry = (offset - first) / 16;
  // `to` still holds the uncut offset here and means nothing.
  if (!kept[entry])
    return false;
  to = first + uint32_t(record_of[entry]) * 16 + (offset - first) % 16;
  return true;
}

uint16_t TableCut::moved_value(const ProgramModel &model,
                               uint16_t value) const {
  if (value >= model.tend() && value <= model.highest)
    return static_cast<uint16_t>(value - removed);
  return value;
}

SegOff moved_down(SegOff place, uint16_t paragraphs, uint16_t table_end) {
  if (place.segment >= table_end)
    return SegOff{place.offset,
                  static_cast<uint16_t>(place.segment - paragraphs)};
  // The offset gives up whole paragraphs first, the segment the rest: lowering offset 25h by 5
  // paragraphs takes 2 from it, leaving 5, and 3 from the segment.
  const uint16_t from_offset =
      static_cast<uint16_t>(std::min<uint32_t>(paragraphs, place.offset / 16u));
  return SegOff{
      static_cast<uint16_t>(place.offset - from_offset * 16u),
      static_cast<uint16_t>(place.segment - (paragraphs - from_offset))};
}
