// The p-code interpreter that every stub calls, and the program's own
// tables it decodes by: 256 descriptors of 12 bytes (byte 0 the operand
// class, byte 1 the handler) and 256 far pointers to the opcodes'
// functions, both in DGROUP. The interpreter must be one of the run-time
// revisions known from real programs, instruction for instruction where
// the packer relies on it.
#pragma once

#include <stdint.h>

#include "pack/model/program_model.h"
#include "program/pc.h"

constexpr uint16_t descriptor_bytes = 12;

struct RuntimeTables {
  FarPtr interpreter{};
  uint8_t descriptors[256][descriptor_bytes]{};
  bool has_function[256]{};
  bool valid[256]{};     // valid_opcode of each, worked out once
  uint8_t length[256]{}; // each instruction's length; 0 for a string's
  // The same facts as numbers a decoder adds and masks with, so that it
  // needs no branch on the opcode: all ones for a string's opcode, 1 for a
  // jump's and for a symbol operand's.
  uint32_t string_mask[256]{};
  uint8_t is_jump[256]{};
  uint8_t is_symbol[256]{};
};

// The tables of the interpreter at `interpreter` with the program's DGROUP.
RuntimeTables read_runtime_tables(const ProgramModel &model, FarPtr interpreter,
                                  uint16_t dgroup);

// An opcode the interpreter gives a meaning: below F0h, and with a function
// or an operand class or handler that needs none.
bool valid_opcode(const RuntimeTables &tables, uint8_t opcode);
// The length an operand class fixes: 1 to 11 bytes, 0 for a string's,
// which the byte after the opcode gives.
uint8_t operand_length(uint8_t operand_class);
