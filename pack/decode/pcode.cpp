#include "pack/decode/pcode.h"

#include <algorithm>

#include "pack/ground/refusal.h"
#include "pack/model/mz_program.h"

namespace {

void check_jumps(const uint8_t *image, uint32_t stub,
                 const std::vector<Instruction> &code,
                 const std::function<std::string()> &where) {
  for (const Instruction &jump : code) {
    if (jump.operand_class != operand_class::jump)
      continue;
    // The jump counts from the next instruction, in 16-bit offsets of the
    // procedure's segment, which begins at its stub.
    const uint16_t next = static_cast<uint16_t>(jump.at - stub + jump.length);
    const uint16_t target = static_cast<uint16_t>(
        next + (image[jump.at + 1] | image[jump.at + 2] << 8));
    const uint32_t landing = stub + target;
    const auto found = std::lower_bound(
        code.begin(), code.end(), landing,
        [](const Instruction &i, uint32_t at) { return i.at < at; });
    if (found == code.end() || found->at != landing)
      refuse(Refusal::jump_off_instruction,
             "a jump at offset " + hex_word(jump.at - stub) + " of " + where() +
                 " lands on offset " + hex_word(target) +
                 ", off an instruction");
  }
}

} // namespace

std::vector<Instruction>
decode_procedure(const uint8_t *image, uint32_t size, uint32_t stub,
                 const RuntimeTables &tables,
                 const std::function<std::string()> &where) {
  // Decoded into room kept from one procedure to the next, then copied
  // once at its size.
  static thread_local std::vector<Instruction> code;
  code.clear();
  uint32_t at = stub + pcode_start;
  for (;;) {
    // The interpreter's offsets are 16-bit: a procedure ends inside the
    // segment its stub begins.
    if (at >= size || at - stub >= 0x10000)
      refuse(Refusal::unterminated_procedure,
             where() + " runs past its image before its end instruction");
    const uint8_t opcode = image[at];
    if (!tables.valid[opcode])
      refuse(Refusal::invalid_opcode, "opcode " + hex_byte(opcode) +
                                          " at offset " + hex_word(at - stub) +
                                          " of " + where() + " is not valid");
    const uint8_t operand = tables.descriptors[opcode][0];
    if (operand == operand_class::string && !inside(size, at, 2))
      refuse(Refusal::unterminated_procedure,
             where() + " runs past its image before its end instruction");
    const uint16_t length = tables.length[opcode] != 0
                                ? tables.length[opcode]
                                : static_cast<uint16_t>(3 + image[at + 1]);
    if (!inside(size, at, length) || at - stub + length > 0x10000)
      refuse(Refusal::unterminated_procedure,
             where() + " runs past its image before its end instruction");
    code.push_back(Instruction{at, length, operand});
    if (operand == operand_class::end)
      break;
    at += length;
  }
  check_jumps(image, stub, code, where);
  return std::vector<Instruction>(code.begin(), code.end());
}
