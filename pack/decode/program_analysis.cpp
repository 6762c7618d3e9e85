#include "pack/decode/program_analysis.h"

#include <algorithm>
#include <string.h>

#include "pack/ground/refusal.h"
#include "program/symbols/unique_table.h"

namespace {

// The stub every procedure begins with: push bp; mov bp,sp; xor bx,bx;
// mov ax,0; push ax; push bx; mov ax,BASE; push ax; push bx; mov ax,1Dh;
// push cs; push ax; call far INTERPRETER; mov sp,bp; pop bp; retf.
constexpr uint8_t stub_start[6] = {0x55, 0x8B, 0xEC, 0x33, 0xDB, 0xB8};
constexpr int stub_form[29] = {0x55, 0x8B, 0xEC, 0x33, 0xDB, 0xB8, 0x00, 0x00,
                               0x50, 0x53, 0xB8, -1,   -1,   0x50, 0x53, 0xB8,
                               0x1D, 0x00, 0x0E, 0x50, 0x9A, -1,   -1,   -1,
                               -1,   0x8B, 0xE5, 0x5D, 0xCB};
constexpr uint32_t stub_bytes = sizeof stub_form / sizeof(int);
constexpr uint32_t base_at = 0x0B;
constexpr uint32_t interpreter_at = 0x15;
constexpr uint32_t interpreter_segment_at = 0x17;
constexpr uint8_t empty_entry[16] = {};
// The start-up code's `mov di,DGROUP`: the word after its signature.
constexpr uint32_t dgroup_word_at = 11;
constexpr uint32_t bounds_end_at = 6;

bool is_stub_form(const uint8_t *bytes) {
  for (uint32_t i = 0; i < stub_bytes; ++i)
    if (stub_form[i] >= 0 && bytes[i] != stub_form[i])
      return false;
  return true;
}

bool in_table(const ProgramModel &model, uint16_t value) {
  return value >= model.tseg && value < model.tend();
}

const uint8_t *entry_bytes(const ProgramModel &model, uint16_t entry) {
  return model.bytes_of(model.table_image) + model.table_offset() +
         uint32_t(entry) * 16;
}

bool is_empty(const ProgramModel &model, uint16_t entry) {
  return memcmp(entry_bytes(model, entry), empty_entry, 16) == 0;
}

// Of a stub's words, BASE and the interpreter's segment are relocated, and
// nothing else.
bool relocated_as_a_stub(const LoadedImage &image, uint32_t stub) {
  constexpr uint32_t after_base = base_at + 2;
  constexpr uint32_t after_segment = interpreter_segment_at + 2;
  return image.is_relocated(stub + interpreter_segment_at) &&
         !image.relocation_on(stub, base_at) &&
         !image.relocation_on(stub + after_base,
                              interpreter_segment_at - after_base) &&
         !image.relocation_on(stub + after_segment, stub_bytes - after_segment);
}

// Every relocated word at offset 0Bh of a paragraph that begins a stub and
// whose value lies in the table: a procedure's BASE.
void find_stubs(const ProgramModel &model, ProgramAnalysis &analysis) {
  analysis.base_words.resize(model.images.size());
  bool have_interpreter = false;
  for (size_t i = 0; i < model.images.size(); ++i) {
    const LoadedImage &image = model.images[i];
    const uint8_t *bytes = model.bytes_of(i);
    for (uint32_t word : image.relocated_sorted) {
      if (word < base_at || (word - base_at) % 16 != 0 ||
          !inside(image.size, word - base_at, sizeof stub_start) ||
          memcmp(bytes + word - base_at, stub_start, sizeof stub_start) != 0 ||
          !in_table(model, model.word(i, word)))
        continue;
      if (!analysis.base_words[i].empty() &&
          analysis.base_words[i].back() == word)
        continue; // relocated twice
      const uint32_t stub = word - base_at;
      if (!inside(image.size, stub, stub_bytes) ||
          !is_stub_form(bytes + stub) || !relocated_as_a_stub(image, stub))
        refuse(Refusal::stub_form, "the stub of the procedure at " +
                                       model.where(i, stub) +
                                       " is not of the known form");
      const FarPtr interpreter{model.word(i, stub + interpreter_at),
                               model.word(i, stub + interpreter_segment_at)};
      if (!have_interpreter) {
        analysis.tables.interpreter = interpreter;
        have_interpreter = true;
      } else if (interpreter.offset != analysis.tables.interpreter.offset ||
                 interpreter.segment != analysis.tables.interpreter.segment) {
        refuse(Refusal::different_interpreters,
               "the procedure at " + model.where(i, stub) +
                   " calls another interpreter than the others");
      }
      analysis.base_words[i].push_back(word);
      Procedure procedure;
      procedure.image = i;
      procedure.stub = stub;
      analysis.procedures.push_back(std::move(procedure));
    }
  }
  if (analysis.procedures.empty())
    refuse(Refusal::stub_form, "no procedure stub calls the interpreter");
}

// Whether a relocated word is the segment of a far pointer whose offset is
// the word before it: an entry's, or a far call's or jump's.
// `bytes` are the image's.
bool far_pointer_segment(const ProgramModel &model, size_t image,
                         const uint8_t *bytes, uint32_t word) {
  if (word < 3)
    return false;
  const uint32_t first = model.table_offset();
  if (image == model.table_image && word >= first &&
      word < first + uint32_t(model.n) * 16)
    return (word - first) % 16 == 14;
  const uint8_t opcode = bytes[word - 3];
  return opcode == 0x9A || opcode == 0xEA;
}

// A far pointer from below the table names bytes that stay where they are:
// one whose offset reaches into the table or past it would name bytes that
// move while it does not. No real program's far pointer names the table
// itself, nor code past it.
void check_far_pointer(const ProgramModel &model, size_t image, uint32_t word,
                       uint16_t segment, bool far_pointer) {
  if (!far_pointer)
    return;
  if (segment == model.tseg)
    refuse(Refusal::pointer_into_table, "the far pointer at " +
                                            model.where(image, word - 2) +
                                            " names the symbol table");
  if (segment >= model.tend())
    refuse(Refusal::code_past_table, "the far pointer at " +
                                         model.where(image, word - 2) +
                                         " names code past the symbol table");
  const uint32_t target = uint32_t(segment) * 16 + model.word(image, word - 2);
  if (target >= uint32_t(model.tend()) * 16)
    refuse(Refusal::pointer_past_table,
           "the far pointer at " + model.where(image, word - 2) +
               " reaches from below the symbol table past its end");
  if (target >= uint32_t(model.tseg) * 16)
    refuse(Refusal::pointer_into_table,
           "the far pointer at " + model.where(image, word - 2) +
               " reaches from below the symbol table into it");
}

// A relocated word above the program's highest paragraph (image and least
// memory) refers to nothing known to move. The one real program that has
// such a word, an overlaid one, has it in its root, as no far pointer's
// segment; anywhere else it is refused.
void check_within_program(const ProgramModel &model, size_t image,
                          uint32_t word, uint16_t value, bool far_pointer) {
  if (value <= model.highest ||
      (model.overlaid && image == root_image && !far_pointer))
    return;
  refuse(Refusal::beyond_program,
         "the relocated word at " + model.where(image, word) + " (" +
             hex_word(value) +
             ") lies above the program's highest paragraph, " +
             hex_word(model.highest));
}

// The only relocated words that may point strictly inside the table are the
// stubs' BASE words; overlays hold no relocated word but their stubs'.
void check_relocated_words(const ProgramModel &model,
                           const ProgramAnalysis &analysis) {
  for (size_t i = 0; i < model.images.size(); ++i) {
    const bool overlay = model.overlaid && i > resident_image;
    BaseWords bases(analysis, i);
    const uint8_t *bytes = model.bytes_of(i);
    const uint32_t size = model.images[i].size;
    for (uint32_t word : model.images[i].relocated_sorted) {
      const bool base = bases.at(word);
      // In an overlay, the only other relocated word is the segment of
      // the interpreter, in a stub.
      if (overlay && !base &&
          !analysis.is_base_word(i, word - interpreter_segment_at + base_at))
        refuse(Refusal::overlay_layout,
               "overlay " + model.records[model.images[i].record].name +
                   " relocates a word that is not its stubs': " +
                   model.where(i, word));
      const uint16_t value =
          inside(size, word, 2)
              ? static_cast<uint16_t>(bytes[word] | bytes[word + 1] << 8)
              : model.word(i, word);
      if (base)
        continue;
      if (value > model.tseg && value < model.tend())
        refuse(Refusal::pointer_into_table,
               "the relocated word at " + model.where(i, word) + " (" +
                   hex_word(value) + ") points inside the symbol table");
      const bool far_pointer = far_pointer_segment(model, i, bytes, word);
      check_within_program(model, i, word, value, far_pointer);
      check_far_pointer(model, i, word, value, far_pointer);
    }
  }
}

void check_table_relocations(const ProgramModel &model,
                             ProgramAnalysis &analysis) {
  analysis.entry_relocated.assign(model.n, false);
  const uint32_t first = model.table_offset();
  const uint32_t last = first + uint32_t(model.n) * 16;
  for (uint32_t word : model.images[model.table_image].relocated_sorted) {
    if (word + 2 <= first || word >= last)
      continue;
    if (word < first || (word - first) % 16 != 14)
      refuse(Refusal::relocation_in_table,
             "a relocation in the symbol table, at " +
                 model.where(model.table_image, word) +
                 ", is not on a far pointer's segment");
    analysis.entry_relocated[(word - first) / 16] = true;
  }
}

std::string name_of(const SymbolEntry &entry) {
  const char *name = reinterpret_cast<const char *>(entry.name);
  return std::string(name, strnlen(name, sizeof entry.name));
}

// The panel's UniqueTable gives each entry its record; the kept copy of a
// record is its first entry, so records appear in the order of the entries.
void check_entries(const ProgramModel &model, const PanelFindings &found,
                   ProgramAnalysis &analysis) {
  std::vector<uint16_t> first_of(found.unique_table.size(), 0);
  std::vector<uint16_t> count(found.unique_table.size(), 0);
  uint32_t next = 0;
  for (uint16_t k = 0; k < model.n; ++k) {
    const uint16_t record = found.record_of[k];
    if (record > next || record >= found.unique_table.size() ||
        !same_entry(found.unique_table[record], found.entries[k]))
      refuse(Refusal::table_mismatch,
             "the panel's UniqueTable does not hold entry " +
                 std::to_string(k) + " in its order");
    if (record == next)
      first_of[next++] = k;
    ++count[record];
    const SymbolEntry &entry = found.entries[k];
    const bool pointer =
        entry.address.offset != 0 || entry.address.segment != 0;
    if (pointer && !analysis.entry_relocated[k])
      refuse(Refusal::unrelocated_entry,
             "entry " + std::to_string(k) + " (" + name_of(entry) +
                 ") has a far pointer whose segment is not relocated");
    if (analysis.entry_relocated[k] !=
        analysis.entry_relocated[first_of[record]])
      refuse(Refusal::relocation_differs,
             "entries " + std::to_string(first_of[record]) + " and " +
                 std::to_string(k) + " (" + name_of(entry) +
                 ") are byte-equal but only one of them is relocated");
    if (count[record] == 2 && entry.name[0] == '$')
      refuse(Refusal::dollar_duplicate,
             "the entry " + name_of(entry) +
                 " repeats, and the run-time gives each \"$\" entry a record "
                 "of its own");
  }
  if (next != found.unique_table.size())
    refuse(Refusal::table_mismatch, "the panel's UniqueTable holds more");
  analysis.unique_count = static_cast<uint16_t>(next);
}

// For each entry, the next empty entry after it, or the table's end: the
// end of the module that an empty entry starts.
std::vector<uint16_t> module_ends(const ProgramModel &model) {
  std::vector<uint16_t> ends(model.n);
  uint16_t end = model.n;
  for (uint16_t k = model.n; k-- > 0;) {
    ends[k] = end;
    if (is_empty(model, k))
      end = k;
  }
  return ends;
}

void decode_all(const ProgramModel &model, ProgramAnalysis &analysis) {
  const std::vector<uint16_t> ends = module_ends(model);
  const uint32_t table_first = model.table_offset();
  const uint32_t table_last = table_first + uint32_t(model.n) * 16;
  std::vector<uint32_t> symbols;
  for (Procedure &procedure : analysis.procedures) {
    const size_t i = procedure.image;
    const auto where = [&] {
      return "the procedure at " + model.where(i, procedure.stub);
    };
    // Every real program's procedures lie below its table, which they do
    // not move with.
    const uint32_t at =
        uint32_t(model.images[i].paragraph) * 16 + procedure.stub;
    if (at >= uint32_t(model.tend()) * 16)
      refuse(Refusal::code_past_table, where() + " lies past the symbol table");
    procedure.base_entry = static_cast<uint16_t>(
        model.word(i, procedure.stub + base_at) - model.tseg);
    if (!is_empty(model, procedure.base_entry))
      refuse(Refusal::stub_base,
             "the BASE of " + where() + " is not the first entry of a module");
    procedure.module_end = ends[procedure.base_entry];
    procedure.instructions =
        decode_procedure(model.bytes_of(i), model.images[i].size,
                         procedure.stub, analysis.tables, where, symbols);
    const Instruction &last = procedure.instructions.back();
    const uint32_t code = procedure.stub + pcode_start;
    if (model.images[i].relocation_on(code, last.at + last.length - code))
      refuse(Refusal::relocated_pcode,
             "a relocation lies on the p-code of " + where());
    if (i == model.table_image && procedure.stub < table_last &&
        last.at + last.length > table_first)
      refuse(Refusal::code_in_table,
             where() + " reaches into the symbol table");
    for (uint32_t k : symbols) {
      const Instruction &instruction = procedure.instructions[k];
      const uint32_t entry =
          procedure.base_entry + uint32_t(model.word(i, instruction.at + 1));
      if (entry >= procedure.module_end)
        refuse(Refusal::index_out_of_module,
               "the symbol index at offset " +
                   hex_word(instruction.at - procedure.stub) + " of " +
                   where() + " lies outside its module");
      analysis.uses.push_back(
          SymbolUse{i, instruction.at + 1, static_cast<uint16_t>(entry)});
    }
  }
}

// The start-up code loads DGROUP with a relocated word: the tables are
// found through it, in the packed program as in the original.
void check_startup(const ProgramModel &model, const PanelFindings &found) {
  size_t image;
  uint32_t offset;
  if (!model.in_memory(found.startup + dgroup_word_at, 2, image, offset) ||
      !model.images[image].is_relocated(offset))
    refuse(Refusal::table_mismatch,
           "the start-up code's DGROUP word is not relocated");
}

// The table's bounds, the record the chain led to (start at 0, end at 6),
// are two relocated words: cut, the end moves with the table's end. The
// record is the one whose bytes the panel read, with both relocated.
void check_bounds(const ProgramModel &model, const PanelFindings &found) {
  for (size_t i = 0; i < model.images.size(); ++i) {
    const LoadedImage &image = model.images[i];
    if (model.overlaid && i > resident_image)
      break; // the overlays are not in memory for the start-up code
    const uint8_t *bytes = model.bytes_of(i);
    for (uint32_t word : image.relocated_sorted)
      if (inside(image.size, word, sizeof found.bounds) &&
          (bytes[word] | bytes[word + 1] << 8) == model.tseg &&
          image.is_relocated(word + bounds_end_at) &&
          memcmp(bytes + word, found.bounds, sizeof found.bounds) == 0)
        return;
  }
  refuse(Refusal::table_mismatch,
         "the symbol table's bounds are not two relocated words");
}

} // namespace

bool ProgramAnalysis::is_base_word(size_t image, uint32_t offset) const {
  const std::vector<uint32_t> &words = base_words[image];
  return std::binary_search(words.begin(), words.end(), offset);
}

ProgramAnalysis analyse_program(const ProgramModel &model,
                                const PanelFindings &found) {
  check_startup(model, found);
  check_bounds(model, found);
  ProgramAnalysis analysis;
  find_stubs(model, analysis);
  check_relocated_words(model, analysis);
  check_table_relocations(model, analysis);
  check_entries(model, found, analysis);
  const FarPtr interpreter = analysis.tables.interpreter;
  analysis.tables = read_runtime_tables(model, interpreter, found.dgroup);
  decode_all(model, analysis);
  return analysis;
}
