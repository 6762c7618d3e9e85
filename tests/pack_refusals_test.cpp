// What kvnx-pack refuses, each with its reason word: real programs of the
// corpus with one fact broken, programs that are not Summer '87 programs,
// and files that are not programs at all. A refusal gives no bytes.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <regex>

#include "pack/cut/packer.h"
#include "pack/decode/program_reading.h"
#include "pack/pack_program.h"
#include "pack/proof/verifier.h"
#include "tests/fixtures/clipper_fixture.h"
#include "tests/support/corpus_folders.h"
#include "tests/support/file_contents.h"
#include "tests/support/memory_files.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
// A program's folder: each file's bytes by its name.
using Folder = std::map<std::string, Bytes>;

// The cases name programs both under corpus and under near-misses, so paths start one level above
// the corpus directory.
fs::path shared_dir() { return fs::path(KVNX_CORPUS_DIR).parent_path(); }

// The packer's reading of an unchanged corpus program, to find where to
// break it.
const ReadProgram &reading_of(const fs::path &program) {
  // Many cases break the same program, so each is read and analysed once per run and kept by its
  // full path. A std::map does not move its elements when it grows, so a reference handed out
  // earlier stays good.
  static std::map<std::string, ReadProgram> readings;
  auto known = readings.find(program.string());
  if (known == readings.end()) {
    MemoryFiles files = folder_of(program);
    known = readings
                .emplace(program.string(),
                         read_program_file(
                             files, "/work/" + program.filename().string()))
                .first;
  }
  return known->second;
}

// The file offset of a place in an image, and the file's bytes.
size_t file_at(const ReadProgram &r, size_t image, uint32_t offset) {
  return r.model.images[image].file_offset + offset;
}
// The reference reaches into the case's own folder, so writing through it changes what the packer
// will read. The lookup uses at(), which throws when the file's name is not in the folder.
Bytes &file_of(Folder &folder, const ReadProgram &r, size_t image) {
  return folder.at(r.model.files[r.model.images[image].file].name);
}
Bytes &program_of(Folder &folder, const ReadProgram &r) {
  return folder.at(r.model.files[0].name);
}

// Words are stored low byte first: 1234h becomes 34h, 12h. The vector is not grown, so both bytes
// must already exist.
void put_word(Bytes &bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<uint8_t>(value);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

uint16_t word_in(const Bytes &bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

const Procedure &first_procedure(const ReadProgram &r) {
  return r.analysis.procedures.front();
}

// --- The breaks -------------------------------------------------------

void invalid_opcode(Folder &folder, const ReadProgram &r) {
  Bytes &exe = program_of(folder, r);
  // Opcode 00h has neither a descriptor nor a function.
  exe[file_at(r, 0, first_procedure(r).instructions[1].at)] = 0x00;
}

// A jump in a procedure of an image from `first_image` on moved by one, to
// land inside an instruction.
void jump_off_in(Folder &folder, const ReadProgram &r, size_t first_image) {
  for (const Procedure &p : r.analysis.procedures)
    for (const Instruction &jump : p.instructions) {
      if (p.image < first_image || jump.operand_class != operand_class::jump)
        continue;
      Bytes &exe = file_of(folder, r, p.image);
      // The opcode takes one byte, and the jump's 16-bit distance follows it.
      const size_t at = file_at(r, p.image, jump.at + 1);
      // The distance counts from the end of the three-byte jump, and the sum wraps at 16 bits
      // relative to the stub, which is how backward jumps work. A jump 40h past the stub with
      // distance FFF0h gives 40h + 3 + FFF0h = 10033h, cut to 33h.
      const uint32_t target =
          p.stub + uint16_t(jump.at - p.stub + 3 + word_in(exe, at));
      // The landing instruction must be longer than one byte. After a one-byte instruction, target
      // + 1 would be the start of the next one, and the moved jump would still be valid.
      for (const Instruction &landing : p.instructions)
        if (landing.at == target && landing.length > 1) {
          put_word(exe, at, static_cast<uint16_t>(word_in(exe, at) + 1));
          return;
        }
    }
  FAIL() << "no jump to a long instruction";
}

void jump_off_instruction(Folder &folder, const ReadProgram &r) {
  jump_off_in(folder, r, root_image);
}

// Starting above the resident image leaves out the images before it, so the changed jump lies in a
// later overlay, in whichever file file_of finds for that image.
void jump_off_in_an_overlay(Folder &folder, const ReadProgram &r) {
  jump_off_in(folder, r, resident_image + 1);
}

void index_out_of_module(Folder &folder, const ReadProgram &r) {
  Bytes &exe = program_of(folder, r);
  const SymbolUse &use = r.analysis.uses.front();
  // Each procedure of the same image whose stub lies before the operand writes the word again, so
  // the last such procedure in the list decides the value. Indexes count from base_entry: with
  // base 10 and module end 50 the word becomes 40, which names entry 50, the first one past the
  // module.
  for (const Procedure &p : r.analysis.procedures)
    if (p.image == use.image && p.stub < use.operand)
      put_word(exe, file_at(r, use.image, use.operand),
               static_cast<uint16_t>(p.module_end - p.base_entry));
}

void truncated(Folder &folder, const ReadProgram &r) {
  Bytes &exe = program_of(folder, r);
  exe.resize(exe.size() / 2);
}

void not_mz(Folder &folder, const ReadProgram &r) {
  Bytes &exe = program_of(folder, r);
  std::swap(exe[0], exe[1]);
}

void unknown_interpreter(Folder &folder, const ReadProgram &r) {
  Bytes &exe = program_of(folder, r);
  // A far pointer becomes a file offset as segment * 16 + offset, plus the start of the load image
  // in the file. Flipping one bit makes the byte differ whatever it held before.
  const FarPtr at = r.analysis.tables.interpreter;
  exe[r.model.mz.image_start + at.segment * 16u + at.offset + 0x70] ^= 0x01;
}

void unknown_descriptors(Folder &folder, const ReadProgram &r) {
  Bytes &exe = program_of(folder, r);
  // The interpreter reads descriptor byte 0 at [si + dddd], 2Dh in.
  const FarPtr at = r.analysis.tables.interpreter;
  // The descriptor table has no fixed place here: its offset within DGROUP is taken from the
  // interpreter's own code, then turned into a file offset.
  const size_t code = r.model.mz.image_start + at.segment * 16u + at.offset;
  const size_t table =
      r.model.mz.image_start + r.found.dgroup * 16u + word_in(exe, code + 0x2D);
  // Descriptors are 12 bytes apart, so this is byte 5 of the one for opcode F5h, 12 * 245 + 5 =
  // 2945 bytes into the table.
  exe[table + 12 * 0xF5 + 5] ^= 0x01; // an opcode no program uses
}

// The relocation of a function's segment word moved onto its offset word.
void function_table_relocated(Folder &folder, const ReadProgram &r) {
  Bytes &exe = program_of(folder, r);
  const FarPtr at = r.analysis.tables.interpreter;
  const size_t code = r.model.mz.image_start + at.segment * 16u + at.offset;
  // The interpreter calls through the table with `FF 9F dddd`, 27Bh in.
  const uint32_t table = r.found.dgroup * 16u + word_in(exe, code + 0x27D);
  const uint8_t *image = exe.data() + r.model.mz.image_start;
  for (size_t i = 0; i < r.model.mz.relocations.size(); ++i) {
    const SegOff place = r.model.mz.relocations[i];
    const uint32_t linear = place.linear();
    // An opcode's far pointer, its offset a plain number below the table
    // and not after a far call's or jump's opcode.
    if (linear < table + 2 || linear >= table + 0xF0 * 4 ||
        (linear - table) % 4 != 2 ||
        word_in(exe, r.model.mz.image_start + linear - 2) >= r.model.tseg ||
        image[linear - 5] == 0x9A || image[linear - 5] == 0xEA)
      continue;
    put_word(exe, r.model.mz.relocation_table + i * 4,
             static_cast<uint16_t>(place.offset - 2));
    return;
  }
  ADD_FAILURE() << "no far pointer of the function table to move";
}

void stub_form(Folder &folder, const ReadProgram &r) {
  Bytes &exe = program_of(folder, r);
  exe[file_at(r, 0, first_procedure(r).stub + 0x19)] = 0x90;
}

void different_interpreters(Folder &folder, const ReadProgram &r) {
  Bytes &exe = program_of(folder, r);
  // Only the second procedure's stub changes. The first keeps its word, so the two stubs disagree.
  const size_t at = file_at(r, 0, r.analysis.procedures[1].stub + 0x15);
  put_word(exe, at, static_cast<uint16_t>(word_in(exe, at) + 1));
}

void stub_base(Folder &folder, const ReadProgram &r) {
  Bytes &exe = program_of(folder, r);
  // An entry takes 16 bytes, one paragraph, so tseg + 1 is the segment of entry 1 and no longer
  // the start of the table.
  put_word(exe, file_at(r, 0, first_procedure(r).stub + 0x0B),
           static_cast<uint16_t>(r.model.tseg + 1));
}

void pointer_into_table(Folder &folder, const ReadProgram &r) {
  Bytes &exe = program_of(folder, r);
  for (uint32_t word : r.model.images[0].relocated_sorted)
    if (r.model.word(0, word) >= r.model.tend()) {
      // The chosen word is properly relocated and pointed at or past the table's end. Only its
      // value changes, so that it now falls inside the table.
      put_word(exe, file_at(r, 0, word),
               static_cast<uint16_t>(r.model.tseg + 1));
      return;
    }
}

void beyond_program(Folder &folder, const ReadProgram &r) {
  Bytes &exe = program_of(folder, r);
  for (uint32_t word : r.model.images[0].relocated_sorted)
    if (r.model.word(0, word) >= r.model.tend()) {
      put_word(exe, file_at(r, 0, word),
               static_cast<uint16_t>(r.model.highest + 1));
      return;
    }
}

// An entry's far pointer whose segment lies below the table, its offset
// made to reach the table's end.
void pointer_past_table(Folder &folder, const ReadProgram &r) {
  Bytes &exe = program_of(folder, r);
  const size_t table = file_at(r, 0, r.model.table_offset());
  for (uint16_t k = 1; k < r.model.n; ++k) {
    const uint16_t segment = word_in(exe, table + k * 16u + 14);
    const uint32_t reach = uint32_t(r.model.tend() - segment) * 16;
    if (r.analysis.entry_relocated[k] && segment < r.model.tseg &&
        reach <= 0xFFFF) {
      put_word(exe, table + k * 16u + 12, static_cast<uint16_t>(reach));
      return;
    }
  }
  FAIL() << "no entry close enough below the table";
}

// The file offset of the far pointer of the first entry past entry 1 that
// has one, in the table's image.
size_t entry_pointer(const ReadProgram &r) {
  for (uint16_t k = 2; k < r.model.n; ++k)
    if (r.analysis.entry_relocated[k])
      return file_at(r, r.model.table_image, r.model.table_offset() + k * 16u) +
             12;
  ADD_FAILURE() << "no entry with a far pointer";
  return 0;
}

// That far pointer made to name `segment`:0000, its relocation kept.
void entry_naming(Folder &folder, const ReadProgram &r, uint16_t segment) {
  Bytes &file = file_of(folder, r, r.model.table_image);
  put_word(file, entry_pointer(r), 0);
  put_word(file, entry_pointer(r) + 2, segment);
}

void pointer_to_the_table(Folder &folder, const ReadProgram &r) {
  entry_naming(folder, r, r.model.tseg);
}

void code_past_table(Folder &folder, const ReadProgram &r) {
  entry_naming(folder, r, r.model.tend());
}

void entry_beyond_program(Folder &folder, const ReadProgram &r) {
  entry_naming(folder, r, static_cast<uint16_t>(r.model.highest + 1));
}

void stack_at(Folder &folder, const ReadProgram &r, uint16_t segment) {
  put_word(program_of(folder, r), mz::initial_ss, segment);
}

// Below the table, clear of it by the stack's 800h bytes.
void stack_below_table(Folder &folder, const ReadProgram &r) {
  stack_at(folder, r, static_cast<uint16_t>(r.model.tseg - 0x80));
}

void stack_above_program(Folder &folder, const ReadProgram &r) {
  stack_at(folder, r, static_cast<uint16_t>(r.model.highest + 1));
}

void data_after_image(Folder &folder, const ReadProgram &r) {
  Bytes &exe = program_of(folder, r);
  exe.insert(exe.end(), {0, 0, 'D', 'A', 'T', 'A'});
}

// The relocation of the segment word of the first entry past entry 1
// that has a far pointer.
size_t entry_relocation(const ReadProgram &r) {
  for (uint16_t k = 2; k < r.model.n; ++k) {
    if (!r.analysis.entry_relocated[k])
      continue;
    // An entry's segment word is its last two bytes, at 14 of 16. For entry 2 that is 2 * 16 + 14
    // = 46 bytes into the table.
    const uint32_t word = r.model.table_offset() + k * 16u + 14;
    for (size_t i = 0; i < r.model.mz.relocations.size(); ++i)
      if (r.model.mz.relocations[i].linear() == word)
        return r.model.mz.relocation_table + i * 4;
  }
  return 0;
}

void unrelocated_entry(Folder &folder, const ReadProgram &r) {
  // The relocation moves onto a word at the image's end that no other
  // relocation holds and whose value nothing moves.
  Bytes &exe = program_of(folder, r);
  const LoadedImage &root = r.model.images[0];
  uint32_t word = root.size - 2;
  // The search steps down from the last word of the image, two bytes at a time.
  while (root.relocation_on(word, 2) || r.model.word(0, word) >= r.model.tseg)
    word -= 2;
  const size_t at = entry_relocation(r);
  // A relocation record holds its offset first and its segment second. Linear 1234Ah is written as
  // offset Ah, segment 1234h.
  put_word(exe, at, static_cast<uint16_t>(word % 16));
  put_word(exe, at + 2, static_cast<uint16_t>(word / 16));
}

void relocation_in_table(Folder &folder, const ReadProgram &r) {
  Bytes &exe = program_of(folder, r);
  const size_t at = entry_relocation(r);
  // Two bytes lower is the offset half of the same entry's far pointer, at 12 instead of 14: still
  // in the table, but not on a segment word.
  put_word(exe, at, static_cast<uint16_t>(word_in(exe, at) - 2));
}

void relocated_pcode(Folder &folder, const ReadProgram &r) {
  Bytes &exe = program_of(folder, r);
  // The last relocation, moved onto the main procedure's p-code.
  const size_t last =
      r.model.mz.relocation_table + (r.model.mz.relocations.size() - 1) * 4;
  // With segment 0 the offset alone is the linear address, so the place must lie within the first
  // 64K of the image.
  put_word(exe, last, static_cast<uint16_t>(first_procedure(r).stub + 0x20));
  put_word(exe, last + 2, 0);
}

void dollar_duplicate(Folder &folder, const ReadProgram &r) {
  Bytes &exe = program_of(folder, r);
  // Entry k is a duplicate with a name, and the inner loop finds the earliest entry sharing its
  // record. Both names get the same first byte, because changing only one would make them differ
  // and end the duplication.
  for (uint16_t k = 1; k < r.model.n; ++k)
    if (r.found.record_of[k] != k && r.found.entries[k].name[0] != 0)
      for (uint16_t first = 0; first < k; ++first)
        if (r.found.record_of[first] == r.found.record_of[k]) {
          const size_t table = file_at(r, 0, r.model.table_offset());
          exe[table + first * 16u] = '$';
          exe[table + k * 16u] = '$';
          return;
        }
}

void overlay_layout(Folder &folder, const ReadProgram &r) {
  Bytes &exe = program_of(folder, r);
  // A second overlay loaded at start-up.
  put_word(exe, r.model.mz.image_start + r.model.records[0].at, 0x4000);
}

// One refusal case. The test applies the break first, then leaves out the missing file, then adds
// the twin, and compares the packer's reason word with the one given here.
struct Break {
  const char *name;
  const char *program; // under ../shared
  const char *reason;
  void (*apply)(Folder &, const ReadProgram &); // none: as the files are
  const char *missing = nullptr;                // a file of its folder left out
  const char *lower_twin = nullptr; // a copy beside it, named in lower case
};

// GoogleTest finds this by argument lookup and shows the case's name in its messages instead of
// the struct's raw bytes.
void PrintTo(const Break &b, std::ostream *out) { *out << b.name; }

const Break breaks[] = {
    {"InvalidOpcode", "corpus/TM.EXE", "invalid_opcode", invalid_opcode},
    {"JumpOffAnInstruction", "corpus/TM.EXE", "jump_off_instruction",
     jump_off_instruction},
    {"IndexOutOfItsModule", "corpus/TM.EXE", "index_out_of_module",
     index_out_of_module},
    {"JumpInAnOverlay", "corpus/G900/SERIE900.EXE", "jump_off_instruction",
     jump_off_in_an_overlay},
    {"Truncated", "corpus/TM.EXE", "truncated", truncated},
    {"NotMz", "corpus/TM.EXE", "not_mz", not_mz},
    {"UnknownInterpreter", "corpus/TM.EXE", "unknown_interpreter",
     unknown_interpreter},
    {"UnknownDescriptors", "corpus/ESTO.EXE", "unknown_descriptors",
     unknown_descriptors},
    {"FunctionTableRelocated", "corpus/TM.EXE", "unknown_interpreter",
     function_table_relocated},
    {"StubForm", "corpus/TM.EXE", "stub_form", stub_form},
    {"DifferentInterpreters", "corpus/TM.EXE", "different_interpreters",
     different_interpreters},
    {"StubBase", "corpus/TM.EXE", "stub_base", stub_base},
    {"PointerIntoTable", "corpus/TM.EXE", "pointer_into_table",
     pointer_into_table},
    {"BeyondTheProgram", "corpus/TM.EXE", "beyond_program", beyond_program},
    {"FarPointerPastTheTable", "corpus/TM.EXE", "pointer_past_table",
     pointer_past_table},
    {"FarPointerToTheTable", "corpus/TM.EXE", "pointer_into_table",
     pointer_to_the_table},
    {"FarPointerToCodePastTheTable", "corpus/TM.EXE", "code_past_table",
     code_past_table},
    {"OverlaidEntryBeyondTheProgram", "corpus/G900/SERIE900.EXE",
     "beyond_program", entry_beyond_program},
    {"StackBelowTheTable", "corpus/TM.EXE", "stack_segment", stack_below_table},
    {"StackAboveTheProgram", "corpus/ESTO.EXE", "stack_segment",
     stack_above_program},
    {"DataAfterTheImage", "corpus/TM.EXE", "data_after_image",
     data_after_image},
    {"UnrelocatedEntry", "corpus/TM.EXE", "unrelocated_entry",
     unrelocated_entry},
    {"RelocationInTable", "corpus/TM.EXE", "relocation_in_table",
     relocation_in_table},
    {"RelocatedPcode", "corpus/TM.EXE", "relocated_pcode", relocated_pcode},
    {"DollarDuplicate", "corpus/SCCV.EXE", "dollar_duplicate",
     dollar_duplicate},
    {"Clipper52", "near-misses/PRINTER.EXE", "panel_error", nullptr},
    {"Clipper53", "near-misses/AVISO.EXE", "panel_error", nullptr},
    {"Windows", "near-misses/SIMULADOR.EXE", "panel_error", nullptr},
    {"LzexePacked", "corpus/MC3ETQ/MC3EDT.EXE", "lzexe_packed", nullptr},
    {"OverlayLayout", "corpus/G900/SERIE900.EXE", "overlay_layout",
     overlay_layout},
    {"MissingOverlay", "corpus/G900/SERIE900.EXE", "missing_overlay", nullptr,
     "G91CADA.OVL"},
    {"OtherFileByLetterCase", "corpus/TM.EXE", "other_file", nullptr, nullptr,
     "tm.exe"},
};

class PackRefusals : public ::testing::TestWithParam<Break> {};

TEST_P(PackRefusals, RefuseWithTheirReasonAndGiveNoBytes) {
  const Break &b = GetParam();
  const fs::path program = shared_dir() / b.program;
  if (!fs::exists(program))
    GTEST_SKIP() << "no " << program << " (../shared is absent)";
  const std::string name = program.filename().string();
  // Each case loads its own bytes, so a break cannot leak into the next one. The shared reading
  // stays const.
  Folder folder;
  for (const auto &entry : fs::directory_iterator(program.parent_path()))
    if (entry.is_regular_file())
      folder[entry.path().filename().string()] = file_bytes(entry.path());
  // Only cases with a break need a reading, so programs that are not expected to be readable never
  // reach reading_of.
  if (b.apply)
    b.apply(folder, reading_of(program));
  // This must follow the break, which may look up files of the folder by name.
  if (b.missing)
    folder.erase(b.missing);
  if (b.lower_twin)
    folder[b.lower_twin] = folder.at(name);
  MemoryFiles files;
  for (const auto &[file, bytes] : folder)
    files.add("/work/" + file, bytes);
  // For a twin case the packer is asked for the lower-case name while the original stands beside
  // it with the same bytes.
  const std::string packed =
      "/work/" + std::string(b.lower_twin ? b.lower_twin : name.c_str());
  // No unpacker is set, which is why the LZEXE-packed program is refused here.
  PackRequest request;
  request.path = packed;
  const PackResult result = pack_program(files, request);
  EXPECT_FALSE(result.ok);
  EXPECT_STREQ(reason_word(result.reason), b.reason) << result.message;
  EXPECT_FALSE(result.message.empty());
  EXPECT_TRUE(result.files.empty());
}

INSTANTIATE_TEST_SUITE_P(Broken, PackRefusals, ::testing::ValuesIn(breaks),
                         [](const ::testing::TestParamInfo<Break> &info) {
                           // GoogleTest accepts only letters, digits and underscores in a case
                           // name, and each must be unique, so the names in the table have to keep
                           // to that.
                           return std::string(info.param.name);
                         });

// The panel finds the start-up code at the entry point, so no program
// that reaches the packer starts in or past its table: the packer, given
// such a reading, refuses it all the same.
TEST(PackRefusals, AnEntryPointPastTheTable) {
  const fs::path program = shared_dir() / "corpus/TM.EXE";
  if (!fs::exists(program))
    GTEST_SKIP() << "no " << program << " (../shared is absent)";
  ReadProgram reading = reading_of(program);
  for (uint16_t segment : {reading.model.tseg, reading.model.tend()}) {
    reading.model.mz.initial_cs = segment;
    try {
      pack_files(reading.model, reading.analysis,
                 cut_of(reading.model, reading.found));
      ADD_FAILURE() << "packed, starting at " << segment;
    } catch (const PackRefusal &refusal) {
      EXPECT_EQ(refusal.reason(), Refusal::entry_past_table) << refusal.what();
    }
  }
}

// The proof compares every byte that packing leaves as it was: a packed
// file with one such byte otherwise, in the header past the relocations or
// in the code, does not prove equal, and the message names the byte.
TEST(PackRefusals, APackedFileWithAByteOtherwiseDoesNotProve) {
  const fs::path program = shared_dir() / "corpus/SCCV.EXE";
  if (!fs::exists(program))
    GTEST_SKIP() << "no " << program << " (../shared is absent)";
  const ReadProgram &original = reading_of(program);
  const TableCut cut = cut_of(original.model, original.found);
  const std::vector<Bytes> packed =
      pack_files(original.model, original.analysis, cut);
  const MzProgram &mz = original.model.mz;
  const size_t past_relocations =
      mz.relocation_table + mz.relocations.size() * 4;
  // A byte of the run-time's code: in no procedure, not the interpreter's,
  // with no relocated word on it.
  const auto in_procedure = [&](uint32_t offset) {
    for (const Procedure &p : original.analysis.procedures) {
      const Instruction &last = p.instructions.back();
      if (offset >= p.stub && offset < last.at + last.length)
        return true;
    }
    return false;
  };
  const FarPtr interpreter = original.analysis.tables.interpreter;
  const uint32_t interpreter_at =
      uint32_t(interpreter.segment) * 16 + interpreter.offset;
  uint32_t offset = 0x100;
  while (in_procedure(offset) ||
         original.model.images[root_image].relocation_on(offset, 1) ||
         (offset >= interpreter_at && offset < interpreter_at + 1024))
    ++offset;
  const size_t code = mz.image_start + offset;
  const struct {
    size_t at;
    std::string said;
  } cases[] = {
      {past_relocations + 2, "the header's byte " +
                                 std::to_string(past_relocations + 2) +
                                 " changed"},
      {0x10, "the header's byte 16 changed"}, // the stack pointer
      {code,
       "the byte at " + original.model.where(root_image, offset) + " changed"},
  };
  for (const auto &broken : cases) {
    SCOPED_TRACE(broken.said);
    Bytes bytes = packed[0];
    bytes[broken.at] ^= 0x01;
    MemoryFiles files = folder_of(program);
    files.add("/work/SCCV.EXE", bytes);
    try {
      verify_packed(original, cut, read_program_file(files, "/work/SCCV.EXE"));
      ADD_FAILURE() << "proved";
    } catch (const PackRefusal &refusal) {
      EXPECT_EQ(refusal.reason(), Refusal::verify_failed) << refusal.what();
      EXPECT_NE(std::string(refusal.what()).find(broken.said),
                std::string::npos)
          << refusal.what();
    }
  }
}

// No real program has a procedure past its table, where it would move
// with what follows the table: an overlay's reading made to load there is
// refused.
TEST(PackRefusals, AProcedurePastTheTable) {
  const fs::path program = shared_dir() / "corpus/G900/SERIE900.EXE";
  if (!fs::exists(program))
    GTEST_SKIP() << "no " << program << " (../shared is absent)";
  ReadProgram reading = reading_of(program);
  reading.model.images.back().paragraph = reading.model.tend();
  try {
    analyse_program(reading.model, reading.found);
    ADD_FAILURE() << "analysed";
  } catch (const PackRefusal &refusal) {
    EXPECT_EQ(refusal.reason(), Refusal::code_past_table) << refusal.what();
  }
}

// A refusal of the panel's run is said in the packer's words: a file of
// another kind is named for what it is, and a table that does not fit the
// memory is said without the name that only the panel goes by.
TEST(PackRefusals, APanelErrorIsSaidInThePackersWords) {
  fixture::Options too_large;
  too_large.table =
      fixture::modules_table({{fixture::named("MAIN"), fixture::named("ONE")}});
  too_large.symtab_start = 0x0100;
  too_large.symtab_end = 0xFF00;
  struct Case {
    const char *what;
    Bytes bytes;
    const char *message;
  };
  std::vector<Case> cases = {
      {"a table too large", fixture::build(too_large).bytes,
       "ERROR: the symbol table does not fit the emulated PC's memory"}};
  const fs::path printer = shared_dir() / "near-misses/PRINTER.EXE";
  if (fs::exists(printer))
    cases.push_back({"a Clipper 5 program whose chain ran out of memory",
                     file_bytes(printer),
                     "PRINTER.EXE is a Clipper 5.2d program; Korvanex reads "
                     "Summer '87 programs"});
  for (const Case &c : cases) {
    MemoryFiles files;
    files.add("/work/PRINTER.EXE", c.bytes);
    PackRequest request;
    request.path = "/work/PRINTER.EXE";
    const PackResult result = pack_program(files, request);
    EXPECT_EQ(result.reason, Refusal::panel_error) << c.what;
    EXPECT_EQ(result.message, c.message) << c.what;
  }
}

// The parameterized cases run under the prefix Broken/, so this plain test keeps apart from them
// despite the shared suite name.
TEST(PackRefusals, AFileThatIsNoFileIsUnreadable) {
  MemoryFiles files;
  // A directory bearing a program's name and a path that does not exist must both give the same
  // reason.
  files.add_dir("/work/DIR.EXE");
  PackRequest request;
  request.path = "/work/DIR.EXE";
  EXPECT_EQ(pack_program(files, request).reason, Refusal::unreadable);
  request.path = "/work/NONE.EXE";
  EXPECT_EQ(pack_program(files, request).reason, Refusal::unreadable);
}

// On a volume that ignores letter case the name typed and the name stored
// are one file: the program packs under any spelling, and each packed file
// stands for the entry as its directory stores it.
TEST(PackRefusals, NoSpellingIsRefusedOnAVolumeThatIgnoresLetterCase) {
  const struct {
    const char *program; // under ../shared, stored in lower case
    const char *typed;
  } spellings[] = {{"corpus/ESTO.EXE", "esto.exe"},
                   {"corpus/ESTO.EXE", "ESTO.EXE"},
                   {"corpus/G900/SERIE900.EXE", "Serie900.Exe"}};
  const auto lower = [](std::string name) {
    for (char &c : name)
      c = char(std::tolower(static_cast<unsigned char>(c)));
    return name;
  };
  for (const auto &s : spellings) {
    const fs::path program = shared_dir() / s.program;
    if (!fs::exists(program))
      GTEST_SKIP() << "no " << program << " (../shared is absent)";
    MemoryFiles files;
    files.ignore_letter_case();
    for (const auto &entry : fs::directory_iterator(program.parent_path()))
      if (entry.is_regular_file())
        files.add("/work/" + lower(entry.path().filename().string()),
                  file_bytes(entry.path()));
    PackRequest request;
    request.path = std::string("/work/") + s.typed;
    const PackResult result = pack_program(files, request);
    ASSERT_TRUE(result.ok) << s.typed << ": " << result.message;
    ASSERT_FALSE(result.files.empty()) << s.typed;
    for (const PackedFile &file : result.files)
      EXPECT_EQ(file.path, lower(file.path)) << s.typed;
  }
}

// Every reason word, the packer's and the command's own, is explained in
// the manual's REFUSALS.
TEST(PackRefusals, EveryReasonWordIsInTheManual) {
  const std::string page =
      file_text(std::string(KVNX_SOURCE_DIR) + "/docs/man/kvnx-pack.1");
  const size_t start = page.find("\n.SH REFUSALS\n");
  ASSERT_NE(start, std::string::npos);
  const std::string refusals =
      page.substr(start, page.find("\n.SH ", start + 1) - start);
  std::vector<std::string> words = {"backup_exists", "output_exists",
                                    "output_name",   "changed",
                                    "busy",          "interrupted"};
  for (int i = 0; std::string(reason_word(Refusal(i))) != "refused"; ++i)
    words.push_back(reason_word(Refusal(i)));
  EXPECT_GE(words.size(), 40u); // the packer's words were read at all
  for (const std::string &word : words)
    EXPECT_TRUE(std::regex_search(
        refusals, std::regex("(^|[^a-z_])" + word + "($|[^a-z_])")))
        << word;
}

} // namespace
