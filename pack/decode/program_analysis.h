// Everything the packer must know of a program before it changes a byte,
// each fact checked on this program: its procedures, found through the
// relocated BASE of their stubs and decoded whole; every symbol operand
// and the entry it names; which entries carry a relocation; and that the
// table is reached in no other way that packing would break.
#pragma once

#include <stdint.h>

#include <vector>

#include "pack/decode/interpreter.h"
#include "pack/decode/panel_run.h"
#include "pack/decode/pcode.h"
#include "pack/model/program_model.h"

struct Procedure {
  size_t image = 0;
  uint32_t stub = 0;       // image offset of its stub
  uint16_t base_entry = 0; // BASE - tseg: its module's first, empty entry
  uint16_t module_end = 0; // the entry after its module's last
  std::vector<Instruction> instructions;
};

// A class-0Eh operand: where its index lies and the entry it names.
struct SymbolUse {
  size_t image;
  uint32_t operand; // image offset of the index word
  uint16_t entry;   // the entry's index in the whole table
};

struct ProgramAnalysis {
  RuntimeTables tables;
  std::vector<Procedure> procedures;
  std::vector<SymbolUse> uses;
  std::vector<bool> entry_relocated;             // the pointer's segment word
  std::vector<std::vector<uint32_t>> base_words; // per image, sorted
  uint16_t unique_count = 0;

  bool is_base_word(size_t image, uint32_t offset) const;
};

// The BASE words of one image met in order, for a walk over its relocated
// words in order: each question asks of an offset at or past the last.
class BaseWords {
public:
  BaseWords(const ProgramAnalysis &analysis, size_t image)
      : words_(analysis.base_words[image]) {}
  bool at(uint32_t offset) {
    while (next_ < words_.size() && words_[next_] < offset)
      ++next_;
    return next_ < words_.size() && words_[next_] == offset;
  }

private:
  const std::vector<uint32_t> &words_;
  size_t next_ = 0;
};

ProgramAnalysis analyse_program(const ProgramModel &model,
                                const PanelFindings &found);
