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

// Out of line, so that nothing of the decoding loop is taken by reference
// and every value of it stays in a register.
[[noreturn]] void unterminated(const std::function<std::string()> &where) {
  refuse(Refusal::unterminated_procedure,
         where() + " runs past its image before its end instruction");
}

[[noreturn]] void invalid(uint8_t opcode, uint32_t offset,
                          const std::function<std::string()> &where) {
  refuse(Refusal::invalid_opcode, "opcode " + hex_byte(opcode) + " at offset " +
                                      hex_word(offset) + " of " + where() +
                                      " is not valid");
}

} // namespace

std::vector<Instruction>
decode_procedure(const uint8_t *image, uint32_t size, uint32_t stub,
                 const RuntimeTables &tables,
                 const std::function<std::string()> &where) {
  // Decoded into room kept from one procedure to the next, through a
  // pointer of its own (a store through the vector's would have every
  // table read again after it), then copied once at its size.
  static thread_local std::vector<Instruction> room(4096);
  Instruction *next = room.data(), *room_end = next + room.size();
  // The interpreter's offsets are 16-bit: a procedure ends inside the
  // segment its stub begins, and inside its image.
  const uint32_t end =
      static_cast<uint32_t>(std::min<uint64_t>(size, uint64_t(stub) + 0x10000));
  const bool *valid = tables.valid;
  const uint8_t *lengths = tables.length;
  uint32_t at = stub + pcode_start;
  for (;;) {
    if (at >= end)
      unterminated(where);
    const uint8_t opcode = image[at];
    if (!valid[opcode])
      invalid(opcode, at - stub, where);
    const uint8_t operand = tables.descriptors[opcode][0];
    uint32_t length = lengths[opcode];
    if (length == 0) { // a string's: 3 and the byte after the opcode
      if (!inside(size, at, 2))
        unterminated(where);
      length = 3u + image[at + 1];
    }
    if (length > end - at)
      unterminated(where);
    if (next == room_end) {
      const size_t used = room.size();
      room.resize(used * 2);
      next = room.data() + used;
      room_end = room.data() + room.size();
    }
    *next++ = Instruction{at, static_cast<uint16_t>(length), operand};
    if (operand == operand_class::end)
      break;
    at += length;
  }
  std::vector<Instruction> code(room.data(), next);
  check_jumps(image, stub, code, where);
  return code;
}
