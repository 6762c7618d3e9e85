#include "pack/decode/pcode.h"

#include <algorithm>

#include "pack/ground/refusal.h"
#include "pack/model/mz_program.h"

namespace {

// Every jump, given by its index, lands on an instruction's first byte.
void check_jumps(const uint8_t *image, uint32_t stub,
                 const std::vector<Instruction> &code, const uint32_t *jumps,
                 const uint32_t *jumps_end,
                 const std::function<std::string()> &where) {
  for (; jumps != jumps_end; ++jumps) {
    const Instruction &jump = code[*jumps];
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

// Room kept from one procedure to the next: the instructions, and the
// indices of the jumps and of the symbol operands among them.
struct DecodeRoom {
  std::vector<Instruction> code;
  std::vector<uint32_t> jumps, symbols;

  void grow(size_t instructions) {
    code.resize(instructions);
    jumps.resize(instructions);
    symbols.resize(instructions);
  }
};

} // namespace

std::vector<Instruction>
decode_procedure(const uint8_t *image, uint32_t size, uint32_t stub,
                 const RuntimeTables &tables,
                 const std::function<std::string()> &where,
                 std::vector<uint32_t> &symbols) {
  // Decoded through pointers of its own (a store through the vectors'
  // would have every table read again after it), and with no branch that
  // depends on the opcode but the ones that end the procedure or refuse
  // it: the processor cannot foresee which opcode comes next.
  static thread_local DecodeRoom room;
  if (room.code.empty())
    room.grow(4096);
  Instruction *next = room.code.data(), *room_end = next + room.code.size();
  uint32_t *jump = room.jumps.data(), *symbol = room.symbols.data();
  // The interpreter's offsets are 16-bit: a procedure ends inside the
  // segment its stub begins, and inside its image.
  const uint32_t end =
      static_cast<uint32_t>(std::min<uint64_t>(size, uint64_t(stub) + 0x10000));
  const bool *valid = tables.valid;
  const uint8_t *lengths = tables.length;
  const uint32_t *string_masks = tables.string_mask;
  const uint8_t *is_jump = tables.is_jump, *is_symbol = tables.is_symbol;
  uint32_t at = stub + pcode_start;
  for (uint32_t index = 0;; ++index) {
    if (at >= end)
      unterminated(where);
    const uint8_t opcode = image[at];
    if (!valid[opcode])
      invalid(opcode, at - stub, where);
    const uint8_t operand = tables.descriptors[opcode][0];
    // A string's length is 3 and the byte after the opcode; where the
    // image ends at the opcode, the opcode's own byte stands in, and the
    // length, at least 3, runs past the end.
    const uint32_t after = at + 1 < size ? at + 1 : at;
    const uint32_t length =
        lengths[opcode] + (string_masks[opcode] & (3u + image[after]));
    if (length > end - at)
      unterminated(where);
    if (next == room_end) {
      const size_t used = room.code.size();
      const size_t jumps = size_t(jump - room.jumps.data());
      const size_t symbols_met = size_t(symbol - room.symbols.data());
      room.grow(used * 2);
      next = room.code.data() + used;
      room_end = room.code.data() + room.code.size();
      jump = room.jumps.data() + jumps;
      symbol = room.symbols.data() + symbols_met;
    }
    *next++ = Instruction{at, static_cast<uint16_t>(length), operand};
    *jump = index;
    jump += is_jump[opcode];
    *symbol = index;
    symbol += is_symbol[opcode];
    if (operand == operand_class::end)
      break;
    at += length;
  }
  std::vector<Instruction> code(room.code.data(), next);
  check_jumps(image, stub, code, room.jumps.data(), jump, where);
  symbols.assign(room.symbols.data(), symbol);
  return code;
}
