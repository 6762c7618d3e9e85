// KVNX_UNPACK on the emulated DOS: a packed target runs exactly as its
// unpacked file does, a broken or plain one as it is, and the real packed
// programs give their figures; the line after a run names what the file
// is, through the harness and through the built kvnx.
#include <gtest/gtest.h>

#include <filesystem>

#include "formats/lzexe.h"
#include "tests/fixtures/lzexe_fixture.h"
#include "tests/support/file_contents.h"
#include "tests/support/shell_run.h"
#include "tests/support/target_run.h"

namespace {

namespace fs = std::filesystem;
using fixture::named;

const fs::path corpus_dir = KVNX_CORPUS_DIR;
const fs::path packed_dir = corpus_dir / "MC3ETQ";
const fs::path near_misses = corpus_dir.parent_path() / "near-misses";

fixture::Options two_modules() {
  fixture::Options options;
  options.table = fixture::modules_table(
      {{named("!MAIN"), named("INKEY", 0x300), named("TRIM", 0x310)},
       {named("!REPORT"), named("INKEY", 0x300)}});
  return options;
}

PcRun run_target(const std::vector<uint8_t> &bytes, const char *unpack,
                 int64_t mtime = 700000000) {
  PcSetup setup = quiet_setup({"PROG"}, {{"KVNX_UNPACK", unpack}});
  setup.files.add("/work/PROG.EXE", bytes, mtime);
  return run_program(std::move(setup));
}

TEST(UnpackRuns, PackedTargetRunsAsItsUnpackedFileDoes) {
  const std::vector<uint8_t> packed =
      fixture::lzexe_packed(fixture::build(two_modules()).bytes);
  const LzexeUnpacked inside = unpack_lzexe(packed);
  ASSERT_TRUE(inside.ok) << inside.problem;
  const PcRun unpacked = run_target(packed, "on");
  const PcRun as_file = run_target(inside.file, "off");
  EXPECT_EQ(unpacked.exit_code, 0) << message_line(unpacked);
  // Size, reads, seeks and the file's date and time: the same calls.
  EXPECT_EQ(unpacked.trace, as_file.trace);
  EXPECT_EQ(unpacked.screen, as_file.screen);
  EXPECT_EQ(unpacked.stderr_text, "");

  const PcRun left_packed = run_target(packed, "off");
  EXPECT_EQ(left_packed.exit_code, 255);
  EXPECT_EQ(left_packed.stderr_text,
            "kvnx: PROG.EXE is packed with LZEXE 0.91; KVNX_UNPACK=on "
            "analyses the program inside\n");
}

TEST(UnpackRuns, PlainAndBrokenFilesOpenAsTheyAre) {
  const std::vector<uint8_t> plain = fixture::build(two_modules()).bytes;
  EXPECT_EQ(run_target(plain, "on").trace, run_target(plain, "off").trace);

  std::vector<uint8_t> broken =
      fixture::lzexe_packed(fixture::build(two_modules()).bytes);
  broken.resize(broken.size() - 1); // the relocation steps lose their end
  const PcRun on = run_target(broken, "on");
  EXPECT_EQ(on.trace, run_target(broken, "off").trace);
  EXPECT_EQ(on.exit_code, 255);
  EXPECT_EQ(on.stderr_text,
            "kvnx: PROG.EXE is packed with LZEXE 0.91, but cannot be "
            "unpacked: the relocation table ends early\n");
}

// The note follows the run's end: after an error only, for a program that
// is recognisably another compiler's.
TEST(UnpackRuns, AnotherCompilersProgramIsNamedAfterAnError) {
  fixture::Options neither = two_modules();
  neither.kind = fixture::Kind::neither;
  std::vector<uint8_t> clipper5 = fixture::build(neither).bytes;
  const std::string banner = "Clipper (R) 5.3 Intl.";
  clipper5.insert(clipper5.end(), banner.begin(), banner.end());
  const PcRun run = run_target(clipper5, "off");
  EXPECT_EQ(run.exit_code, 255);
  EXPECT_EQ(run.stderr_text, "kvnx: PROG.EXE is a Clipper 5.3 program; "
                             "Korvanex reads Summer '87 programs\n");

  std::vector<uint8_t> completes = fixture::build(two_modules()).bytes;
  completes.insert(completes.end(), banner.begin(), banner.end());
  EXPECT_EQ(run_target(completes, "off").stderr_text, "");
}

struct PackedProgram {
  const char *name;
  const char *entries;
  const char *duplicates;
};

// The figures of ../shared/corpus/README.md.
const PackedProgram packed_programs[] = {
    {"FIG2SHP.EXE", "123", "10"}, {"FIGSEP.EXE", "120", "6"},
    {"MC3EDT.EXE", "88", "8"},    {"MC3ETQ.EXE", "243", "23"},
    {"MC3SEL.EXE", "84", "8"},    {"SHP2FIG.EXE", "116", "6"},
};

std::string statistics_line(const PackedProgram &p) {
  return "InFile Symbol Count: " + std::string(p.entries) +
         std::string(7 - strlen(p.entries), ' ') +
         "Duplicates: " + p.duplicates;
}

TEST(UnpackRuns, RealPackedProgramsGiveTheirFigures) {
  if (!fs::is_directory(packed_dir))
    GTEST_SKIP() << "the packed programs are not here: " << packed_dir;
  for (const PackedProgram &p : packed_programs) {
    const std::vector<uint8_t> bytes = file_bytes(packed_dir / p.name);
    const PcRun run = run_target(bytes, "on");
    EXPECT_EQ(run.exit_code, 0) << p.name << ": " << message_line(run);
    EXPECT_EQ(field_at(run, 16, 17, 46), statistics_line(p)) << p.name;
    EXPECT_EQ(field_at(run, 28, 10, 5), p.duplicates) << p.name;
    EXPECT_EQ(run.stderr_text, "") << p.name;
  }
}

// The built kvnx, on the files where they are: the figures with
// KVNX_UNPACK=on, the line on standard error with its default, and the
// near-misses named.
std::string kvnx_command(const std::string &env, const fs::path &file) {
  // Standard error alone: the screen goes nowhere.
  return "(env -u LC_ALL -u LC_TIME -u LANG KVNX_SCREEN=off KVNX_SOUND=off "
         "KVNX_PASS_NS=0 " +
         env + " " + KVNX_BINARY + " '" + file.string() + "' 2>&1 >/dev/null)";
}

TEST(UnpackRuns, TheBuiltKvnxSaysWhatTheFilesAre) {
  if (!fs::is_directory(packed_dir) || !fs::is_directory(near_misses))
    GTEST_SKIP() << "the real programs are not here: " << corpus_dir;
  const ShellRun packed =
      run_shell(kvnx_command("", packed_dir / "MC3EDT.EXE"));
  EXPECT_EQ(packed.code, 255);
  EXPECT_EQ(packed.out, "kvnx: MC3EDT.EXE is packed with LZEXE 0.91; "
                        "KVNX_UNPACK=on analyses the program inside\n");
  const ShellRun unpacked = run_shell(
      "env -u LC_ALL -u LC_TIME -u LANG KVNX_SCREEN=text KVNX_SOUND=off "
      "KVNX_PASS_NS=0 KVNX_UNPACK=on " +
      std::string(KVNX_BINARY) + " '" + (packed_dir / "MC3EDT.EXE").string() +
      "'");
  EXPECT_EQ(unpacked.code, 0);
  EXPECT_NE(unpacked.out.find(statistics_line(packed_programs[2])),
            std::string::npos)
      << unpacked.out;
  const std::pair<const char *, const char *> named_files[] = {
      {"AVISO.EXE", "a Clipper 5.3 program"},
      {"PRINTER.EXE", "a Clipper 5.2d program"},
      {"SIMULADOR.EXE", "a Windows program (PE)"}};
  for (const auto &[name, what] : named_files) {
    const ShellRun run =
        run_shell(kvnx_command("KVNX_UNPACK=on", near_misses / name));
    EXPECT_EQ(run.code, 255) << name;
    EXPECT_EQ(run.out, std::string("kvnx: ") + name + " is " + what +
                           "; Korvanex reads Summer '87 programs\n");
  }
}

} // namespace
