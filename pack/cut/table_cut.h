// The cut of the table: which entries stay (the first of each distinct
// entry, in the UniqueTable's order), where every byte and every value of
// the program goes once the dropped entries are gone. The packer makes the
// packed program by it; the verifier checks the packed program against it.
#pragma once

#include <stdint.h>

#include <vector>

#include "pack/decode/panel_run.h"
#include "pack/model/mz_program.h"
#include "pack/model/program_model.h"

// The interpreter scales a symbol index by 16 within one segment.
constexpr uint32_t most_packed_entries = 4096;

struct TableCut {
  uint16_t removed = 0;            // entries dropped, paragraphs saved
  std::vector<uint16_t> record_of; // each entry's index in the packed table
  std::vector<bool> kept;          // each entry: the first of its record

  // Where the byte at `offset` of image `image` goes; false for a byte of a
  // dropped entry. Only the table's image has bytes that move.
  bool moves_to(const ProgramModel &model, size_t image, uint32_t offset,
                uint32_t &to) const;
  // A relocated word's value once the table is cut: a paragraph at or past
  // the table's end, up to the program's highest, drops by the removed
  // paragraphs; anything else refers to nothing that moves.
  uint16_t moved_value(const ProgramModel &model, uint16_t value) const;
};

TableCut cut_of(const ProgramModel &model, const PanelFindings &found);

// The same place stored as a relocation or unit stores it, `paragraphs`
// lower: a segment past the table moves with what it holds, an offset
// into the table from its start moves within it.
SegOff moved_down(SegOff place, uint16_t paragraphs, uint16_t table_end);
