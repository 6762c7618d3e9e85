// Decoding one procedure's p-code, from 1Dh after its stub to its end
// instruction, by the program's own descriptor table: the operand class of
// each opcode fixes the instruction's length.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "pack/decode/interpreter.h"

namespace operand_class {
constexpr uint8_t none = 0x00;
constexpr uint8_t jump = 0x02; // a word, relative to the next instruction
constexpr uint8_t word = 0x04;
constexpr uint8_t integer = 0x06;
constexpr uint8_t long_word = 0x08;
constexpr uint8_t number = 0x0A;
constexpr uint8_t string = 0x0C; // its length in the byte after the opcode
constexpr uint8_t symbol = 0x0E; // a 16-bit index local to the module
constexpr uint8_t end = 0x10;
} // namespace operand_class

constexpr uint32_t pcode_start = 0x1D;

struct Instruction {
  uint32_t at; // image offset of the opcode
  uint16_t length;
  uint8_t operand_class;
};

// The instructions of the procedure whose stub is at image offset `stub`
// of `image` (`size` bytes), in order; every relative jump lands on one of
// them. `symbols` is given the index of each instruction with a symbol
// operand, in order. `where` names the procedure in a refusal.
std::vector<Instruction>
decode_procedure(const uint8_t *image, uint32_t size, uint32_t stub,
                 const RuntimeTables &tables,
                 const std::function<std::string()> &where,
                 std::vector<uint32_t> &symbols);
