// kvnx-report's analysis of one program: the figures are the panel's, on
// every kind of target and every failure, and the repeats are those of
// the table in memory.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "report/output_forms.h"
#include "report/program_run.h"
#include "tests/support/case_names.h"
#include "tests/support/report_cases.h"
#include "tests/support/target_run.h"

namespace {

using fixture::named;

ReportContext quiet_context(const std::string &cwd, bool repeats = true) {
  return ReportContext{
      [](const char *) { return std::optional<std::string>(); }, cwd, repeats};
}

PcRun panel_run(const ReportCase &c) {
  PcSetup setup = program_setup(case_bytes(c));
  for (const std::string &overlay : c.overlays)
    setup.files.add("/work/" + overlay, std::vector<uint8_t>{});
  return run_program(std::move(setup));
}

std::string statistics_text(uint32_t entries, uint32_t duplicates) {
  const std::string count = std::to_string(entries);
  return "InFile Symbol Count: " + count + std::string(7 - count.size(), ' ') +
         "Duplicates: " + std::to_string(duplicates);
}

uint32_t repeated_entries(const ProgramReport &report) {
  uint32_t total = 0;
  for (const Repeat &repeat : report.repeats)
    total += repeat.count - 1;
  return total;
}

void expect_panel_figures(const ProgramReport &report, const PcRun &run) {
  if (run.exit_code != 0) {
    EXPECT_FALSE(report.ok);
    EXPECT_EQ(report.message, message_line(run));
    return;
  }
  ASSERT_TRUE(report.ok) << report.message;
  const ReportFigures &f = report.figures;
  EXPECT_EQ(field_at(run, 16, 17, 46),
            statistics_text(report.entries, f.duplicates));
  const std::vector<std::string> shown = {
      std::to_string(f.duplicates), std::to_string(f.table_bytes),
      std::to_string(f.packed_table_bytes), std::to_string(f.exe_bytes_saved),
      std::to_string(f.memory_bytes_saved)};
  EXPECT_EQ(report_figures(run), shown);
  EXPECT_EQ(load_size_shown(run), std::to_string(report.load_size));
  EXPECT_EQ(repeated_entries(report), f.duplicates);
}

StartupPlace place_of(fixture::Kind kind) {
  return kind == fixture::Kind::behind_manager ? StartupPlace::behind_manager
         : kind == fixture::Kind::in_overlay   ? StartupPlace::overlay_area
                                               : StartupPlace::entry_point;
}

class ReportOfEachCase : public ::testing::TestWithParam<ReportCase> {};

TEST_P(ReportOfEachCase, HasThePanelsFiguresOrMessage) {
  const ReportCase &c = GetParam();
  TempTree tree;
  write_case(tree, "", "PROG.EXE", c);
  const ProgramReport report =
      analyse_program(tree.path("PROG.EXE"), quiet_context(tree.root()));
  EXPECT_EQ(report.path, tree.path("PROG.EXE"));
  expect_panel_figures(report, panel_run(c));
  if (!report.ok)
    return;
  EXPECT_EQ(report.overlaid, c.options.kind != fixture::Kind::plain);
  EXPECT_EQ(report.startup, place_of(c.options.kind));
  EXPECT_EQ(report.revision, c.options.later_revision
                                 ? StartupRevision::later
                                 : StartupRevision::earlier);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ReportOfEachCase,
                         ::testing::ValuesIn(report_cases()),
                         [](const ::testing::TestParamInfo<ReportCase> &info) {
                           return case_name(info.param.description);
                         });

// One analyser, one PC restarted for each program, gives each program's
// figures or message as a PC of its own does, whatever came before it.
TEST(ReportPaths, OnePcForManyProgramsAsOneForEach) {
  TempTree tree;
  std::vector<std::string> paths;
  for (const ReportCase &c : report_cases()) {
    const std::string dir = case_name(c.description);
    write_case(tree, dir, "PROG.EXE", c);
    paths.push_back(tree.path(dir + "/PROG.EXE"));
  }
  const ReportContext context = quiet_context(tree.root());
  ProgramAnalyser analyser(context);
  for (int pass = 0; pass < 2; ++pass)
    for (const std::string &path : paths) {
      const ProgramReport alone = analyse_program(path, context);
      const ProgramReport after = analyser.analyse(path);
      EXPECT_EQ(after.ok, alone.ok) << path;
      EXPECT_EQ(after.message, alone.message) << path;
      EXPECT_EQ(after.reason, alone.reason) << path;
      EXPECT_EQ(after.load_size, alone.load_size) << path;
      EXPECT_EQ(after.entries, alone.entries) << path;
      EXPECT_EQ(after.figures.duplicates, alone.figures.duplicates) << path;
      EXPECT_EQ(after.figures.memory_bytes_saved,
                alone.figures.memory_bytes_saved)
          << path;
      EXPECT_EQ(after.repeats.size(), alone.repeats.size()) << path;
      EXPECT_EQ(after.revision, alone.revision) << path;
    }
}

// A link followed by "..": the host takes ".." after the link, so the
// program is the one beside the link's target, not the one beside the link.
TEST(ReportPaths, ResolvedAsTheHostResolvesThem) {
  TempTree tree;
  write_case(tree, "d/real", "X.EXE", report_cases()[0]);
  write_case(tree, "d", "X.EXE", report_cases()[1]);
  ASSERT_EQ(mkdir(tree.path("d/real/sub").c_str(), 0700), 0);
  ASSERT_EQ(symlink("real/sub", tree.path("d/link").c_str()), 0);
  ASSERT_EQ(symlink("real/X.EXE", tree.path("d/LINKED.EXE").c_str()), 0);
  const ReportContext context = quiet_context(tree.root());
  const ProgramReport through_link =
      analyse_program(tree.path("d/link/../X.EXE"), context);
  ASSERT_TRUE(through_link.ok) << through_link.message;
  EXPECT_EQ(through_link.entries, 7u);
  EXPECT_EQ(analyse_program(tree.path("d/LINKED.EXE"), context).entries, 7u);
  EXPECT_EQ(analyse_program(tree.path("d/X.EXE"), context).entries, 3u);
  // A link's program has its overlay files beside the file it leads to.
  write_case(tree, "d/real", "MGR.EXE", report_cases()[3]);
  ASSERT_EQ(symlink("../MGR.EXE", tree.path("d/real/sub/M.EXE").c_str()), 0);
  ASSERT_EQ(symlink("real/sub/M.EXE", tree.path("d/M.EXE").c_str()), 0);
  const ProgramReport linked = analyse_program(tree.path("d/M.EXE"), context);
  EXPECT_TRUE(linked.ok) << linked.message;
}

// Each of two names that differ only in letter case is its own program,
// though DOS would take one for the other.
TEST(ReportPaths, NamesThatDifferOnlyInLetterCaseAreTwoPrograms) {
  TempTree tree;
  write_case(tree, "", "a.exe", report_cases()[0]);
  write_case(tree, "", "A.EXE", report_cases()[1]);
  const ReportContext context = quiet_context(tree.root());
  EXPECT_EQ(analyse_program(tree.path("a.exe"), context).entries, 7u);
  EXPECT_EQ(analyse_program(tree.path("A.EXE"), context).entries, 3u);
}

// DOS opens the program under the report's alias; a file beside it whose
// name differs from the alias only in letter case is another file.
TEST(ReportPaths, ANameLikeTheAliasBesideTheProgramIsAnotherFile) {
  TempTree tree;
  write_case(tree, "", "A.EXE", report_cases()[0]);
  write_case(tree, "", "kvnxprog.exe", report_cases()[1]);
  const ReportContext context = quiet_context(tree.root());
  EXPECT_EQ(analyse_program(tree.path("A.EXE"), context).entries, 7u);
  EXPECT_EQ(analyse_program(tree.path("kvnxprog.exe"), context).entries, 3u);
}

// A file named is analysed whatever its name, one without an extension
// too: the program must not look for NOEXT.EXE instead.
TEST(ReportPaths, ANameWithoutExtensionIsTheFileItself) {
  TempTree tree;
  write_case(tree, "", "noext", report_cases()[1]);
  write_case(tree, "", "NOEXT.EXE", report_cases()[0]);
  const ProgramReport report =
      analyse_program(tree.path("noext"), quiet_context(tree.root()));
  ASSERT_TRUE(report.ok) << report.message;
  EXPECT_EQ(report.entries, 3u);
}

namespace {

// The message of the program's report, or "ok": as root, from a child
// process that runs as nobody (65534), whom a file's mode binds.
std::string report_message_unprivileged(const std::string &path,
                                        const ReportContext &context) {
  const auto message = [&] {
    const ProgramReport report = analyse_program(path, context);
    return report.ok ? std::string("ok") : report.message;
  };
  if (geteuid() != 0)
    return message();
  int channel[2];
  if (pipe(channel) != 0)
    return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    const std::string said =
        setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0
            ? message()
            : "cannot run as nobody";
    const bool written =
        write(channel[1], said.data(), said.size()) == ssize_t(said.size());
    _exit(written ? 0 : 1);
  }
  close(channel[1]);
  std::string said;
  char buffer[256];
  for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;)
    said.append(buffer, size_t(got));
  close(channel[0]);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    return "the child did not end well: " + said;
  return said;
}

} // namespace

TEST(ReportPaths, AFileThatCannotBeOpenedIsAnError) {
  TempTree tree;
  ASSERT_EQ(chmod(tree.root().c_str(), 0755), 0);
  write_case(tree, "", "LOCKED.EXE", report_cases()[0]);
  ASSERT_EQ(chmod(tree.path("LOCKED.EXE").c_str(), 0), 0);
  EXPECT_EQ(report_message_unprivileged(tree.path("LOCKED.EXE"),
                                        quiet_context(tree.root())),
            "cannot open: Permission denied");
}

TEST(ReportPaths, ARunThatDrawsNothingHasKvnxsLine) {
  TempTree tree;
  write_case(tree, "", "PROG.EXE", report_cases()[0]);
  ReportContext context = quiet_context(tree.root());
  context.env = [](const char *name) {
    return std::string(name) == "KVNX_DOS_VERSION"
               ? std::optional<std::string>("2.00")
               : std::nullopt;
  };
  const ProgramReport report = analyse_program(tree.path("PROG.EXE"), context);
  EXPECT_FALSE(report.ok);
  EXPECT_EQ(report.message,
            "Korvanex needs DOS 2.1 or later (KVNX_DOS_VERSION)");
}

std::vector<std::string> repeat_lines(const ProgramReport &report) {
  std::vector<std::string> lines;
  for (const Repeat &r : report.repeats) {
    char address[12];
    snprintf(address, sizeof address, "%04X:%04X", r.address.segment,
             r.address.offset);
    std::string line = "\"" + r.name + "\" " + address + " x" +
                       std::to_string(r.count) + " in";
    for (const std::string &module : r.modules)
      line += " " + module;
    lines.push_back(line);
  }
  return lines;
}

TEST(ReportRepeats, EachDistinctEntryWithItsCountAndModules) {
  fixture::Options options;
  options.table = fixture::modules_table(
      {{named("MAIN"), named("ALPHA", 0x0100, 0x10), named("BETA")},
       {named("UTIL"), named("ALPHA", 0x0100, 0x10),
        named("alpha", 0x0100, 0x10)},
       {named("LAST"), named("BETA"), named("BETA", 0x0200), named("LAST")}});
  TempTree tree;
  tree.write("PROG.EXE", fixture::build(options).bytes);
  const ProgramReport report =
      analyse_program(tree.path("PROG.EXE"), quiet_context(tree.root()));
  ASSERT_TRUE(report.ok) << report.message;
  // Entry 0 and the two boundaries are one entry three times; the empty
  // entry that ends a module counts in it. A letter case or another
  // address makes another entry; a repeat inside one module names it once.
  const std::vector<std::string> expected = {
      "\"\" 0000:0000 x3 in MAIN UTIL", "\"ALPHA\" 0100:0010 x2 in MAIN UTIL",
      "\"BETA\" 0100:0000 x2 in MAIN LAST", "\"LAST\" 0100:0000 x2 in LAST"};
  EXPECT_EQ(repeat_lines(report), expected);
  EXPECT_EQ(report.figures.duplicates, 5u);
  const uint8_t alpha[10] = {'A', 'L', 'P', 'H', 'A', 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(report.repeats[1].bytes, alpha, 10), 0);
}

TEST(ReportRepeats, OnlyWithTheAsking) {
  TempTree tree;
  write_case(tree, "", "PROG.EXE", report_cases().front());
  const ProgramReport report =
      analyse_program(tree.path("PROG.EXE"), quiet_context(tree.root(), false));
  ASSERT_TRUE(report.ok);
  EXPECT_EQ(report.figures.duplicates, 2u);
  EXPECT_TRUE(report.repeats.empty());
}

struct CorpusFigures {
  const char *path;
  uint32_t entries, duplicates;
  bool overlaid;
};

TEST(ReportCorpus, TheSharedProgramsFigures) {
  const std::filesystem::path corpus = KVNX_CORPUS_DIR;
  if (!std::filesystem::is_directory(corpus))
    GTEST_SKIP() << "no corpus at " << corpus << " (../shared is absent)";
  const CorpusFigures programs[] = {{"SCCV.EXE", 440, 12, false},
                                    {"CVTEABE.EXE", 75, 1, false},
                                    {"TM.EXE", 392, 1, false},
                                    {"ESTO.EXE", 241, 4, false},
                                    {"G900/SERIE900.EXE", 946, 385, true}};
  for (const CorpusFigures &program : programs) {
    const ProgramReport report = analyse_program(
        (corpus / program.path).string(), quiet_context(corpus.string()));
    ASSERT_TRUE(report.ok) << program.path << ": " << report.message;
    EXPECT_EQ(report.entries, program.entries) << program.path;
    EXPECT_EQ(report.figures.duplicates, program.duplicates) << program.path;
    EXPECT_EQ(report.figures.packed_table_bytes,
              (program.entries - program.duplicates) * 16)
        << program.path;
    EXPECT_EQ(report.overlaid, program.overlaid) << program.path;
    EXPECT_EQ(repeated_entries(report), program.duplicates) << program.path;
  }
}

TEST(ReportCorpus, RepeatsOfEstoAsItsTableHoldsThem) {
  const std::filesystem::path corpus = KVNX_CORPUS_DIR;
  if (!std::filesystem::is_directory(corpus))
    GTEST_SKIP() << "no corpus at " << corpus << " (../shared is absent)";
  const ProgramReport report = analyse_program((corpus / "ESTO.EXE").string(),
                                               quiet_context(corpus.string()));
  ASSERT_TRUE(report.ok) << report.message;
  // Read from the file: the 241 entries start at 2F8B0h; empty entries
  // stand at 2F8B0h, 302D0h and 303E0h, so the modules begin with ESTO
  // (2F8C0h), ERRORSYS (302E0h) and EXAMPLEP (303F0h). DBEDIT, far pointer
  // 2822:1FC6, stands at 30190h and 30510h; DBF, 2C5F:0000, at 30210h and
  // 306B0h.
  const std::vector<std::string> expected = {
      "\"\" 0000:0000 x3 in ESTO ERRORSYS",
      "\"DBEDIT\" 2822:1FC6 x2 in ESTO EXAMPLEP",
      "\"DBF\" 2C5F:0000 x2 in ESTO EXAMPLEP"};
  EXPECT_EQ(repeat_lines(report), expected);
}

// kvnx-pack's check answers for each program only where it is asked:
// true for the programs it packs, the word of its refusal for the rest.
TEST(ReportCorpus, PackableOnlyWhereAsked) {
  const std::filesystem::path corpus = KVNX_CORPUS_DIR;
  if (!std::filesystem::is_directory(corpus))
    GTEST_SKIP() << "no corpus at " << corpus << " (../shared is absent)";
  ReportContext context = quiet_context(corpus.string());
  EXPECT_FALSE(analyse_program((corpus / "TM.EXE").string(), context).packable);
  context.packable = true;
  const struct {
    std::filesystem::path path;
    const char *packable;
  } programs[] = {
      {corpus / "TM.EXE", ""},
      {corpus / "G900/SERIE900.EXE", ""},
      // As `kvnx-pack PROGRAM` says of a program packed with LZEXE.
      {corpus / "MC3ETQ/MC3EDT.EXE", "lzexe_packed"},
      {corpus.parent_path() / "near-misses/PRINTER.EXE", "panel_error"}};
  for (const auto &program : programs) {
    const ProgramReport report = analyse_program(program.path, context);
    ASSERT_TRUE(report.packable) << program.path;
    EXPECT_EQ(*report.packable, program.packable) << program.path;
    const std::string json = form_program(OutputForm::json, report, false);
    EXPECT_NE(json.find(*report.packable == ""
                            ? std::string("\"packable\": true")
                            : "\"packable\": \"" + *report.packable + "\""),
              std::string::npos)
        << json;
  }
  // With --no-unpack too.
  context.unpack = false;
  EXPECT_EQ(analyse_program((corpus / "MC3ETQ/MC3EDT.EXE").string(), context)
                .packable,
            "lzexe_packed");
}

} // namespace
