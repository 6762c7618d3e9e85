// The real Summer '87 programs of the shared corpus run to completion with
// their figures. They are read in place into the harness's files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "tests/support/file_contents.h"
#include "tests/support/target_run.h"

namespace {

namespace fs = std::filesystem;

struct CorpusProgram {
  const char *path; // under the corpus directory
  const char *entries;
  const char *duplicates;
};

const CorpusProgram corpus_programs[] = {
    {"SCCV.EXE", "440", "12"},
    {"CVTEABE.EXE", "75", "1"},
    {"TM.EXE", "392", "1"},
    {"ESTO.EXE", "241", "4"},
    {"G900/SERIE900.EXE", "946", "385"},
};

// Shown in test listings by its path, not as raw bytes.
void PrintTo(const CorpusProgram &program, std::ostream *out) {
  *out << program.path;
}

class CorpusPrograms : public ::testing::TestWithParam<CorpusProgram> {};

TEST_P(CorpusPrograms, RunToCompletionWithTheirFigures) {
  const fs::path corpus = KVNX_CORPUS_DIR;
  if (!fs::is_directory(corpus))
    GTEST_SKIP() << "no corpus at " << corpus << " (../shared is absent)";
  const fs::path program = corpus / GetParam().path;
  PcSetup setup = quiet_setup();
  // The program and everything beside it, such as its overlay files.
  for (const auto &entry : fs::directory_iterator(program.parent_path()))
    if (entry.is_regular_file())
      setup.files.add("/work/" + entry.path().filename().string(),
                      file_bytes(entry.path()));
  setup.args = {program.filename().string()};
  const PcRun run = run_program(std::move(setup));
  EXPECT_EQ(run.exit_code, 0) << message_line(run);
  EXPECT_EQ(field_at(run, 16, 17, 46),
            "InFile Symbol Count: " + std::string(GetParam().entries) +
                std::string(7 - std::strlen(GetParam().entries), ' ') +
                "Duplicates: " + GetParam().duplicates);
  EXPECT_EQ(field_at(run, 28, 10, 5), GetParam().duplicates);
}

INSTANTIATE_TEST_SUITE_P(
    Shared, CorpusPrograms, ::testing::ValuesIn(corpus_programs),
    [](const ::testing::TestParamInfo<CorpusProgram> &info) {
      std::string name;
      for (const char *c = info.param.path; *c != 0 && *c != '.'; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)))
          name += *c;
      return name;
    });

} // namespace
