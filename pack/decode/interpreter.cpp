#include "pack/decode/interpreter.h"

#include <string.h>

#include <algorithm>

#include "pack/ground/refusal.h"

namespace {

// The interpreter's first entry point: `push bp; push si; push di;
// mov bp,sp`, room for a local, then the loop that fetches an opcode at
// [bp+0Ah]:[bp+0Ch], scales it by 12 and calls its handler (descriptor byte
// 1) with its operand routine (byte 0). -1 stands for the words that the
// linker places: the two descriptor offsets, the handler table and the
// operand routines' table.
constexpr int decode_loop[] = {
    0x55, 0x56, 0x57, 0x8B, 0xEC, 0x83, 0xEC, 0x02, 0x8B, 0x7E, 0x0A,
    0x2B, 0xD2, 0x8E, 0x46, 0x0C, 0x8B, 0xCA, 0x26, 0x8A, 0x0D, 0xD1,
    0xE1, 0x8B, 0xF1, 0xD1, 0xE1, 0x03, 0xF1, 0xD1, 0xE6, 0x8B, 0xDA,
    0x8A, 0x9C, -1,   -1,   0x8B, 0x87, -1,   -1,   0x8B, 0xDA, 0x8A,
    0x9C, -1,   -1,   0x8B, 0x9F, -1,   -1,   0xFF, 0xD0, 0x73, 0xD4};
constexpr uint32_t handler_descriptor_at = 0x23; // descriptor byte 1
constexpr uint32_t class_descriptor_at = 0x2D;   // descriptor byte 0
constexpr uint32_t operand_routines_at = 0x31;

// The symbol operand's routine of the first entry point: the index after
// the opcode, times 16 (so within one segment), added to the far pointer
// BASE:0000 at [bp+0Eh], and the far pointer at offset 12 of that entry
// pushed for the opcode's function, called through the function table.
constexpr int symbol_operand[] = {
    0x47, 0x26, 0x8B, 0x35, 0x83, 0xC7, 0x02, 0xD1, 0xE6, 0xD1, 0xE6, 0xD1,
    0xE6, 0xD1, 0xE6, 0x03, 0x76, 0x0E, 0x8E, 0x46, 0x10, 0x26, 0xFF, 0x74,
    0x0E, 0x26, 0xFF, 0x74, 0x0C, 0x8B, 0xD9, 0xFF, 0x9F, -1,   -1};
constexpr uint32_t symbol_function_table_at = 33;
constexpr uint8_t symbol_class = 0x0E;

// The interpreter's first 639 bytes, through its first call through the
// function table (`FF 9F dddd` at 27Bh), are those of the known revisions
// but for the bytes below, which hold what the linker places (data
// offsets, far calls, near calls out of this code): those count as zero in
// the fingerprint. Found on the corpus programs of both revisions.
constexpr uint32_t fingerprinted_bytes = 639;
constexpr uint32_t function_call_at = 0x27B;
struct ByteRange {
  uint16_t from, to;
};
constexpr ByteRange linker_bytes[] = {
    {34, 42},   {44, 52},   {56, 60},   {78, 82},   {84, 87},   {93, 99},
    {102, 106}, {115, 119}, {127, 133}, {142, 146}, {188, 196}, {198, 206},
    {210, 214}, {232, 236}, {238, 242}, {247, 253}, {256, 260}, {269, 273},
    {279, 283}, {291, 297}, {306, 310}, {349, 357}, {359, 367}, {394, 398},
    {400, 403}, {420, 428}, {432, 442}, {448, 452}, {456, 460}, {467, 471},
    {474, 481}, {488, 492}, {500, 504}, {514, 518}, {543, 547}, {551, 554},
    {559, 563}, {573, 577}, {602, 606}, {610, 613}, {636, 639}};
constexpr uint64_t known_interpreters[] = {0xBDD781C9A143705Cull};
// FNV-1a of the 3,072 bytes of the descriptor table, the same in every
// program of both revisions.
constexpr uint64_t known_descriptor_tables[] = {0x9A245B25021CD2E7ull};

uint64_t fnv1a(const uint8_t *bytes, size_t count) {
  uint64_t hash = 0xCBF29CE484222325ull;
  for (size_t i = 0; i < count; ++i) {
    hash ^= bytes[i];
    hash *= 0x100000001B3ull;
  }
  return hash;
}

template <size_t N> bool known(uint64_t hash, const uint64_t (&list)[N]) {
  for (uint64_t entry : list)
    if (entry == hash)
      return true;
  return false;
}

template <size_t N>
bool matches(const uint8_t *bytes, const int (&pattern)[N]) {
  for (size_t i = 0; i < N; ++i)
    if (pattern[i] >= 0 && bytes[i] != pattern[i])
      return false;
  return true;
}

uint16_t word_at(const uint8_t *bytes) {
  return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

// `count` bytes at a load-image address in memory, or a refusal.
const uint8_t *memory(const ProgramModel &model, uint32_t linear,
                      uint32_t count, Refusal reason, const char *what) {
  size_t image;
  uint32_t offset;
  if (!model.in_memory(linear, count, image, offset))
    refuse(reason, std::string(what) + " at " + segment_offset(linear) +
                       " is not in the program");
  return model.bytes_of(image) + offset;
}

bool is_linker_byte(uint32_t at) {
  for (const ByteRange &range : linker_bytes)
    if (at >= range.from && at < range.to)
      return true;
  return false;
}

// Code and tables that packing must leave as they are: a relocated word on
// them would change where it points past the table.
void check_not_relocated(const ProgramModel &model, uint32_t linear,
                         uint32_t count, Refusal reason, const char *what) {
  size_t image;
  uint32_t offset;
  if (model.in_memory(linear, count, image, offset) &&
      model.images[image].relocation_on(offset, count))
    refuse(reason, std::string("a relocation lies on ") + what);
}

// In the interpreter's fingerprinted bytes only what the linker placed is
// relocated.
void check_interpreter_relocations(const ProgramModel &model, uint32_t code) {
  size_t image;
  uint32_t offset;
  if (!model.in_memory(code, fingerprinted_bytes, image, offset))
    return;
  const std::vector<uint32_t> &words = model.images[image].relocated_sorted;
  const uint32_t from = offset == 0 ? 0 : offset - 1;
  for (auto word = std::lower_bound(words.begin(), words.end(), from);
       word != words.end() && *word < offset + fingerprinted_bytes; ++word)
    for (uint32_t byte = *word; byte < *word + 2; ++byte)
      if (byte >= offset && byte < offset + fingerprinted_bytes &&
          !is_linker_byte(byte - offset))
        refuse(Refusal::unknown_interpreter,
               "the interpreter is relocated unlike the known revisions");
}

void check_fingerprint(const uint8_t *code) {
  uint8_t masked[fingerprinted_bytes];
  memcpy(masked, code, sizeof masked);
  for (const ByteRange &range : linker_bytes)
    memset(masked + range.from, 0, range.to - range.from);
  if (!matches(code, decode_loop) || code[function_call_at] != 0xFF ||
      code[function_call_at + 1] != 0x9F ||
      !known(fnv1a(masked, sizeof masked), known_interpreters))
    refuse(Refusal::unknown_interpreter,
           "the p-code interpreter is unlike the run-time revisions known");
}

// Of `count` bytes at a load-image address, which start a relocated word
// (one that lies, whole, in an image that stays in memory): found by one walk
// over the relocations, not a search for each byte.
struct RelocatedBytes {
  std::vector<bool> starts;
  bool starts_at(uint32_t at) const { return at < starts.size() && starts[at]; }
};

RelocatedBytes relocated_words(const ProgramModel &model, uint32_t linear,
                               uint32_t count) {
  RelocatedBytes bytes;
  bytes.starts.assign(count, false);
  for (uint32_t at = 0; at < count; ++at) {
    size_t image;
    uint32_t offset;
    // The images that stay in memory do not overlap: where the stretch
    // lies in one of them, each of its words lies in that one.
    if (!model.in_memory(linear + at, 2, image, offset))
      continue;
    const std::vector<uint32_t> &words = model.images[image].relocated_sorted;
    const uint32_t first = offset;
    const uint32_t room =
        std::min<uint32_t>(count - at, model.images[image].size - offset);
    for (auto word = std::lower_bound(words.begin(), words.end(), first);
         word != words.end() && *word < first + room; ++word)
      if (*word + 2 <= model.images[image].size)
        bytes.starts[at + (*word - first)] = true;
    at += room - 1;
  }
  return bytes;
}

} // namespace

RuntimeTables read_runtime_tables(const ProgramModel &model, FarPtr interpreter,
                                  uint16_t dgroup) {
  RuntimeTables tables;
  tables.interpreter = interpreter;
  const uint32_t code_base = uint32_t(interpreter.segment) * 16;
  const uint8_t *code =
      memory(model, code_base + interpreter.offset, fingerprinted_bytes,
             Refusal::unknown_interpreter, "the p-code interpreter");
  check_fingerprint(code);
  check_interpreter_relocations(model, code_base + interpreter.offset);
  const uint16_t handler_at = word_at(code + handler_descriptor_at);
  const uint16_t descriptors_at = word_at(code + class_descriptor_at);
  if (handler_at != descriptors_at + 1)
    refuse(Refusal::unknown_interpreter,
           "the interpreter reads its descriptors apart");
  const uint32_t data = uint32_t(dgroup) * 16;
  const uint16_t functions_at = word_at(code + function_call_at + 2);
  const uint16_t routines_at = word_at(code + operand_routines_at);
  const uint16_t symbol_routine = word_at(
      memory(model, data + routines_at + symbol_class, 2,
             Refusal::unknown_interpreter, "the operand routines' table"));
  check_not_relocated(model, data + routines_at + symbol_class, 2,
                      Refusal::unknown_interpreter,
                      "the operand routines' table");
  const uint8_t *routine = memory(
      model, code_base + symbol_routine, sizeof symbol_operand / sizeof(int),
      Refusal::unknown_interpreter, "the symbol operand's routine");
  if (!matches(routine, symbol_operand) ||
      word_at(routine + symbol_function_table_at) != functions_at)
    refuse(Refusal::unknown_interpreter,
           "the interpreter reads a symbol operand unlike the known revisions");
  check_not_relocated(
      model, code_base + symbol_routine, sizeof symbol_operand / sizeof(int),
      Refusal::unknown_interpreter, "the symbol operand's routine");
  const uint8_t *descriptors =
      memory(model, data + descriptors_at, sizeof tables.descriptors,
             Refusal::unknown_descriptors, "the descriptor table");
  if (!known(fnv1a(descriptors, sizeof tables.descriptors),
             known_descriptor_tables))
    refuse(
        Refusal::unknown_descriptors,
        "the p-code descriptor table is unlike the run-time revisions known");
  check_not_relocated(model, data + descriptors_at, sizeof tables.descriptors,
                      Refusal::unknown_descriptors, "the descriptor table");
  memcpy(tables.descriptors, descriptors, sizeof tables.descriptors);
  const uint8_t *functions =
      memory(model, data + functions_at, 256 * 4, Refusal::unknown_interpreter,
             "the function table");
  const RelocatedBytes relocated =
      relocated_words(model, data + functions_at, 256 * 4 + 2);
  for (int op = 0; op < 256; ++op) {
    const uint8_t *pointer = functions + op * 4;
    const uint32_t at = uint32_t(op) * 4;
    // Far pointers: only their segment words are relocated. From F0h on,
    // no opcode is valid and the words hold other things.
    if (op < 0xF0 && (relocated.starts_at(at) || relocated.starts_at(at + 1) ||
                      relocated.starts_at(at + 3)))
      refuse(Refusal::unknown_interpreter,
             "the function table is relocated unlike far pointers");
    tables.has_function[op] = word_at(pointer) != 0 ||
                              word_at(pointer + 2) != 0 ||
                              relocated.starts_at(at + 2);
  }
  for (int op = 0; op < 256; ++op) {
    tables.valid[op] = valid_opcode(tables, static_cast<uint8_t>(op));
    const uint8_t operand = tables.descriptors[op][0];
    tables.length[op] = operand_length(operand);
    tables.string_mask[op] = tables.length[op] == 0 ? 0xFFFFFFFFu : 0;
    tables.is_jump[op] = operand == 0x02;
    tables.is_symbol[op] = operand == symbol_class;
  }
  return tables;
}

uint8_t operand_length(uint8_t operand_class) {
  switch (operand_class) {
  case 0x02: // a relative jump
  case 0x04: // a word
  case 0x06: // an integer
  case 0x0E: // a symbol index
    return 3;
  case 0x08: // a long
    return 5;
  case 0x0A: // a number
    return 11;
  case 0x0C: // a string: 3 and the byte after the opcode
    return 0;
  default:
    return 1;
  }
}

bool valid_opcode(const RuntimeTables &tables, uint8_t opcode) {
  if (opcode >= 0xF0)
    return false;
  const uint8_t operand_class = tables.descriptors[opcode][0];
  const uint8_t handler = tables.descriptors[opcode][1];
  switch (operand_class) {
  case 0x00:
  case 0x02:
  case 0x04:
  case 0x06:
  case 0x08:
  case 0x0A:
  case 0x0C:
  case 0x0E:
  case 0x10:
    break;
  default:
    return false;
  }
  if (tables.has_function[opcode])
    return true;
  switch (operand_class) {
  case 0x06:
  case 0x08:
  case 0x0A:
  case 0x0C:
  case 0x10:
    return true;
  }
  switch (handler) {
  case 0x04:
  case 0x06:
  case 0x08:
  case 0x0A:
  case 0x2E:
    return true;
  }
  return false;
}
