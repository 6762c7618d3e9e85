// Every program of the shared corpus packs. Its packed copy, read afresh by
// the packer's own decoder, names the same entries instruction by
// instruction; the panel finds no duplicate in it; and its files shrink by
// exactly what the duplicates (and, overlaid, the units they needed) took.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "pack/decode/program_reading.h"
#include "pack/pack_program.h"
#include "tests/support/corpus_folders.h"
#include "tests/support/file_contents.h"
#include "tests/support/target_run.h"

namespace {

namespace fs = std::filesystem;

struct CorpusProgram {
  const char *path; // under the corpus directory
  uint32_t entries;
  uint32_t duplicates;
  bool overlaid;
  bool lzexe = false; // stored packed: its folder holds it unpacked
};

const CorpusProgram corpus_programs[] = {
    {"SCCV.EXE", 440, 12, false},
    {"CVTEABE.EXE", 75, 1, false},
    {"TM.EXE", 392, 1, false},
    {"ESTO.EXE", 241, 4, false},
    {"G900/SERIE900.EXE", 946, 385, true},
    {"MC3ETQ/FIG2SHP.EXE", 123, 10, false, true},
    {"MC3ETQ/FIGSEP.EXE", 120, 6, false, true},
    {"MC3ETQ/MC3EDT.EXE", 88, 8, false, true},
    {"MC3ETQ/MC3ETQ.EXE", 243, 23, false, true},
    {"MC3ETQ/MC3SEL.EXE", 84, 8, false, true},
    {"MC3ETQ/SHP2FIG.EXE", 116, 6, false, true},
};

// The programs stored packed, the last of the table.
const CorpusProgram *const lzexe_programs = corpus_programs + 5;

void PrintTo(const CorpusProgram &program, std::ostream *out) {
  *out << program.path;
}

// The same folder with the packed files in place of the originals.
MemoryFiles packed_folder(const fs::path &program, bool lzexe,
                          const PackResult &result) {
  MemoryFiles files = folder_of(program, lzexe);
  for (const PackedFile &file : result.files)
    files.add(file.path, file.bytes);
  return files;
}

class PackCorpus : public ::testing::TestWithParam<CorpusProgram> {
protected:
  void SetUp() override {
    const fs::path corpus = KVNX_CORPUS_DIR;
    if (!fs::is_directory(corpus))
      GTEST_SKIP() << "no corpus at " << corpus << " (../shared is absent)";
    program_ = corpus / GetParam().path;
    path_ = "/work/" + program_.filename().string();
    MemoryFiles files = folder_of(program_, GetParam().lzexe);
    PackRequest request;
    request.path = path_;
    result_ = pack_program(files, request);
    ASSERT_TRUE(result_.ok) << result_.message;
  }

  fs::path program_;
  std::string path_;
  PackResult result_;
};

// The name bytes and far pointer of every symbol operand, procedure by
// procedure in the order of the program's code, with what each
// instruction is.
std::vector<std::string> symbolic_program(const ReadProgram &reading) {
  std::vector<std::string> lines;
  std::map<std::pair<size_t, uint32_t>, uint16_t> named;
  for (const SymbolUse &use : reading.analysis.uses)
    named[{use.image, use.operand}] = use.entry;
  for (const Procedure &procedure : reading.analysis.procedures) {
    lines.push_back("procedure");
    const uint8_t *code = reading.model.bytes_of(procedure.image);
    for (const Instruction &i : procedure.instructions) {
      std::string line(reinterpret_cast<const char *>(code + i.at),
                       i.operand_class == operand_class::symbol ? 1 : i.length);
      if (i.operand_class == operand_class::symbol) {
        const SymbolEntry &entry =
            reading.found.entries[named.at({procedure.image, i.at + 1})];
        line.append(reinterpret_cast<const char *>(entry.name), 10);
        line.append(reinterpret_cast<const char *>(&entry.address), 4);
      }
      lines.push_back(line);
    }
  }
  return lines;
}

// The paragraphs of units the resident overlay no longer needs: one unit
// for each removed entry whose segment word it relocated.
uint32_t saved_unit_paragraphs(const ReadProgram &original) {
  uint32_t units = original.model.images[resident_image].unit_count;
  uint32_t removed = 0;
  std::set<std::string> seen;
  for (uint16_t k = 0; k < original.model.n; ++k) {
    const SymbolEntry &entry = original.found.entries[k];
    std::string key(reinterpret_cast<const char *>(entry.name), 10);
    key.append(reinterpret_cast<const char *>(&entry.address), 4);
    if (!seen.insert(key).second && original.analysis.entry_relocated[k])
      ++removed;
  }
  return (units + 3) / 4 - (units - removed + 3) / 4;
}

TEST_P(PackCorpus, ShrinksByExactlyWhatTheDuplicatesTook) {
  EXPECT_EQ(result_.entries, GetParam().entries);
  EXPECT_EQ(result_.duplicates, GetParam().duplicates);
  EXPECT_EQ(result_.overlaid, GetParam().overlaid);
  EXPECT_EQ(result_.memory_saved, 16 * GetParam().duplicates);
  uint64_t shrink = 16 * GetParam().duplicates;
  if (GetParam().overlaid) {
    MemoryFiles files = folder_of(program_, GetParam().lzexe);
    shrink += 16 * saved_unit_paragraphs(read_program_file(files, path_));
  }
  EXPECT_EQ(result_.size_after, result_.size_before - shrink);
  EXPECT_EQ(result_.files[0].bytes.size(), result_.size_after);
  for (size_t f = 1; f < result_.files.size(); ++f)
    EXPECT_EQ(result_.files[f].bytes.size(), result_.files[f].original_size)
        << result_.files[f].name;
  EXPECT_EQ(result_.files.size(), GetParam().overlaid ? 6u : 1u);
}

TEST_P(PackCorpus, ThePackedCopyDecodesNamingTheSameEntries) {
  MemoryFiles files = folder_of(program_, GetParam().lzexe);
  MemoryFiles packed = packed_folder(program_, GetParam().lzexe, result_);
  const ReadProgram before = read_program_file(files, path_);
  const ReadProgram after = read_program_file(packed, path_);
  const std::vector<std::string> original = symbolic_program(before);
  EXPECT_EQ(symbolic_program(after), original);
  EXPECT_EQ(after.model.n, GetParam().entries - GetParam().duplicates);
  // Every stub's BASE is now the table's start.
  for (const Procedure &procedure : after.analysis.procedures)
    EXPECT_EQ(procedure.base_entry, 0);
}

TEST_P(PackCorpus, ThePanelFindsNoDuplicateInThePackedCopy) {
  PcSetup setup = quiet_setup({program_.filename().string()});
  setup.files = packed_folder(program_, GetParam().lzexe, result_);
  const PcRun run = run_program(std::move(setup));
  ASSERT_EQ(run.exit_code, 0) << message_line(run);
  const std::string entries =
      std::to_string(GetParam().entries - GetParam().duplicates);
  EXPECT_EQ(field_at(run, 16, 17, 46),
            "InFile Symbol Count: " + entries +
                std::string(7 - entries.size(), ' ') + "Duplicates: 0");
}

// Given the unpacker, the packer packs the program inside the file as it
// packs the program unpacked beforehand.
class PackLzexeCorpus : public PackCorpus {};

TEST_P(PackLzexeCorpus, AFileIsPackedAsTheProgramInside) {
  MemoryFiles files = folder_of(program_);
  PackRequest request;
  request.path = path_;
  request.unpacker = [](const std::vector<uint8_t> &file,
                        std::vector<uint8_t> &program, std::string &problem) {
    const LzexeUnpacked inside = unpack_lzexe(file);
    program = inside.file;
    problem = inside.problem;
    return inside.ok;
  };
  const PackResult result = pack_program(files, request);
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_TRUE(result.unpacked);
  EXPECT_EQ(result.size_before, file_bytes(program_).size());
  EXPECT_EQ(result.files[0].bytes, result_.files[0].bytes);
}

// A case's name: the letters and digits of its path before the extension.
std::string test_name(const ::testing::TestParamInfo<CorpusProgram> &info) {
  std::string name;
  for (const char *c = info.param.path; *c != 0 && *c != '.'; ++c)
    if (std::isalnum(static_cast<unsigned char>(*c)))
      name += *c;
  return name;
}

INSTANTIATE_TEST_SUITE_P(Shared, PackCorpus,
                         ::testing::ValuesIn(corpus_programs), test_name);

INSTANTIATE_TEST_SUITE_P(LzexeShared, PackLzexeCorpus,
                         ::testing::ValuesIn(lzexe_programs,
                                             std::end(corpus_programs)),
                         test_name);

} // namespace
