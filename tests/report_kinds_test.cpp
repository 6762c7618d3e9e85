// kvnx-report names each file for what it is: a packed program is
// analysed unpacked unless --no-unpack says otherwise, one packed by
// anything else is refused with its packer's name, and a file that is not
// a Summer '87 program never gets figures, even where the panel would
// give some. The real programs of ../shared through the built binary.
#include <gtest/gtest.h>

#include <filesystem>

#include "report/ending_words.h"
#include "report/program_run.h"
#include "tests/fixtures/lzexe_fixture.h"
#include "tests/support/file_contents.h"
#include "tests/support/report_cases.h"
#include "tests/support/shell_run.h"

namespace {

namespace fs = std::filesystem;
using fixture::named;

// The lookup passed in gives an empty optional for whatever name it is asked, so a case can differ
// only by its folder and by unpack, where false stands for --no-unpack.
ReportContext context(const std::string &cwd, bool unpack = true) {
  return ReportContext{
      [](const char *) { return std::optional<std::string>(); }, cwd, false,
      unpack};
}

// Works on its own copy of bytes, so the caller's program stays as it was. Text inside the data
// overwrites it in place, and text at the very end is appended, as the Clipper 5 row does with
// program().size().
std::vector<uint8_t> with_text(std::vector<uint8_t> bytes, size_t at,
                               const std::string &text) {
  // std::copy does not grow a vector, so the room has to be there first. "Dear reader" at 0 in an
  // empty vector needs 11 bytes, while a mark well inside the program leaves the size alone. A gap
  // before the text would be filled with zeros.
  if (bytes.size() < at + text.size())
    bytes.resize(at + text.size(), 0);
  std::copy(text.begin(), text.end(), bytes.begin() + ptrdiff_t(at));
  return bytes;
}

// The table names three entries in two groups, yet the figure expected of it below is 5. A change
// to the groups here must be matched there.
std::vector<uint8_t> program() {
  fixture::Options options;
  options.table = fixture::modules_table(
      {{named("!MAIN"), named("INKEY", 0x300)}, {named("INKEY", 0x300)}});
  return fixture::build(options).bytes;
}

// One file and what the report must say of it. The message also decides whether the report counts
// as ok, so a row cannot ask for both figures and a message.
struct KindCase {
  const char *what;
  std::vector<uint8_t> bytes;
  bool unpack;
  const char *kind, *packer; // "" for none
  const char *message;       // "" for a row with figures
};

std::vector<KindCase> kind_cases() {
  std::vector<uint8_t> broken = fixture::lzexe_packed(program());
  broken.resize(broken.size() - 1);
  const std::vector<uint8_t> pe = [] {
    std::vector<uint8_t> bytes = program();
    bytes[0x18] = 0x40;
    bytes[0x3C] = 0x80;
    return with_text(bytes, 0x80, std::string("PE\0\0", 4));
  }();
  const char *const packed_with_pklite = "packed with PKLITE; unpack it first";
  // A symbol table as a Clipper 5 linker merges it, 16-byte entries end to
  // end, in a program whose run-time library is a file of its own.
  std::string merged;
  for (const char *name : {"PRINTER", "STATICS$", "PRN_INIT$", "QOUT"}) {
    std::string entry = name;
    entry.resize(11, '\0');
    merged += entry + std::string("\x02\x10\x00\x34\x12", 5);
  }
  return {
      {"a program of no kind of its own, read by the panel", program(), true,
       "summer87", "", ""},
      {"packed with LZEXE 0.91", fixture::lzexe_packed(program()), true,
       "summer87", "lz91", ""},
      {"packed, with --no-unpack", fixture::lzexe_packed(program()), false,
       "other", "lz91",
       "packed with LZEXE 0.91; unpack it first, or leave out --no-unpack"},
      {"packed, broken", broken, true, "other", "lz91",
       "packed with LZEXE 0.91, but cannot be unpacked: the relocation table "
       "ends early"},
      {"PKLITE's mark on a program the panel reads",
       with_text(program(), 0x1E, "PKLITE Copr."), true, "other", "pklite",
       packed_with_pklite},
      {"LZEXE 0.90", with_text(program(), 0x1C, "LZ09"), true, "other", "lz90",
       "packed with LZEXE 0.90, which Korvanex does not unpack; unpack it "
       "first"},
      {"a Clipper 5 banner in a program the panel reads",
       with_text(program(), program().size(), "Clipper (R) 5.2e Intl."), true,
       "clipper5", "",
       "Clipper 5 program (Korvanex reads Summer '87 programs)"},
      {"a Clipper 5 table as its linker merged it",
       with_text(program(), program().size(), merged), true, "clipper5", "",
       "Clipper 5 program: the linker merged its table (Korvanex reads "
       "Summer '87 programs)"},
      {"a second header", pe, true, "windows", "",
       "Windows program (Korvanex reads Summer '87 programs)"},
      {"a letter", with_text({}, 0, "Dear reader"), true, "not-mz", "",
       "ERROR: Invalid Target or unknown Overlay Mgr."},
  };
}

// The file is called PROG.EXE in every case and has a scratch tree to itself, so its name cannot
// give the kind away and no earlier case can leave anything behind.
TEST(ReportKinds, EachFileIsNamedAndOnlySummer87ProgramsGetFigures) {
  for (const KindCase &c : kind_cases()) {
    TempTree tree;
    tree.write("PROG.EXE", c.bytes);
    const ProgramReport report =
        analyse_program(tree.path("PROG.EXE"), context(tree.root(), c.unpack));
    EXPECT_EQ(report.kind, c.kind) << c.what;
    EXPECT_EQ(report.packer, c.packer) << c.what;
    EXPECT_EQ(report.message, c.message) << c.what;
    // Holds both ways: a report with a message must not be ok, and one without must be.
    EXPECT_EQ(report.ok, std::string(c.message).empty()) << c.what;
    if (report.ok) {
      // The plain program and its packed twin share this figure, so unpacking may neither lose nor
      // add an entry.
      EXPECT_EQ(report.entries, 5u) << c.what;
    }
  }
}

// --packable says what `kvnx-pack PROGRAM` says of the file as it is
// stored: a program packed with LZEXE gets figures of the program inside,
// and the packer's own refusal.
TEST(ReportKinds, PackableSaysWhatThePackerSaysOfTheStoredFile) {
  TempTree tree;
  tree.write("PROG.EXE", fixture::lzexe_packed(program()));
  ReportContext with_check = context(tree.root());
  with_check.packable = true;
  const ProgramReport report =
      analyse_program(tree.path("PROG.EXE"), with_check);
  EXPECT_TRUE(report.ok) << report.message;
  EXPECT_EQ(report.packable, "lzexe_packed");
}

// A program of another kind whose entry point happens to pass for the
// start-up code: the pointers read from it lead anywhere. A file that is
// no longer than its header says is not truncated, and a table that lies
// past its end is not too large: neither is a Summer '87 program.
TEST(ReportKinds, AChanceReadingOfAnotherProgramIsNoSummer87Program) {
  struct Case {
    const char *what;
    std::optional<uint16_t> start, end; // none: the table's own bounds
    uint32_t cut;                       // bytes cut from the end
    std::optional<uint32_t> length;     // the file cut to this length
    ErrorReason reason;
  };
  const Case cases[] = {
      {"a table too large for memory, past the file's end", 0x0100, 0xFF00, 0,
       std::nullopt, ErrorReason::not_summer87},
      {"a small table past the file's end", 0xF000, 0xF010, 0, std::nullopt,
       ErrorReason::not_summer87},
      {"a table past the end of a file shorter than its header says", 0xF000,
       0xF010, 0, 0x8000, ErrorReason::not_summer87},
      {"a file that ends inside its table, before its header says",
       std::nullopt, std::nullopt, 8, std::nullopt, ErrorReason::truncated},
  };
  for (const Case &c : cases) {
    fixture::Options options;
    options.table = fixture::modules_table(
        {{named("MAIN"), named("ONE"), named("TWO"), named("THREE")}});
    options.symtab_start = c.start;
    options.symtab_end = c.end;
    options.cut_bytes = c.cut;
    options.truncate_to = c.length;
    TempTree tree;
    tree.write("PROG.EXE", fixture::build(options).bytes);
    const ProgramReport report =
        analyse_program(tree.path("PROG.EXE"), context(tree.root()));
    EXPECT_EQ(reason_word(report.reason), std::string(reason_word(c.reason)))
        << c.what << ": " << report.message;
    EXPECT_EQ(report.kind, "other") << c.what;
    if (c.reason == ErrorReason::not_summer87) {
      EXPECT_EQ(report.message, no_table_in_file) << c.what;
    }
  }
}

// The JSON of the built kvnx-report on the real programs where they are.
std::string json_rows(const std::string &args) {
  // Must live until the shell command has ended, since python3 reads the script from it.
  TempTree dir;
  // get() yields None for a key that is absent as well as for a null, and str() turns it into the
  // text "None" seen in the expected rows.
  dir.write("rows.py",
            "import json, sys\n"
            "for p in json.load(sys.stdin)['programs']:\n"
            "    print('|'.join(str(p.get(k)) for k in ['path', 'kind', "
            "'packer', 'entries', 'duplicates', 'message']))\n");
  // Running from the folder above the corpus keeps the paths in the rows relative, the same on any
  // machine. args stays unquoted so that the shell splits it into several paths and options.
  return run_shell("(cd '" +
                   (fs::path(KVNX_CORPUS_DIR).parent_path()).string() +
                   "' && " + KVNX_REPORT_BINARY + " --json " + args +
                   " 2>/dev/null | python3 " + dir.path("rows.py") + ")")
      .out;
}

TEST(ReportKinds, RealProgramsThroughTheBuiltReport) {
  const fs::path shared = fs::path(KVNX_CORPUS_DIR).parent_path();
  if (!fs::is_directory(shared / "near-misses") ||
      !fs::is_directory(shared / "corpus/MC3ETQ"))
    GTEST_SKIP() << "the real programs are not here: " << shared;
  if (!have_tool("python3"))
    GTEST_SKIP() << "no python3 to read the JSON back";
  const char *const reads = " (Korvanex reads Summer '87 programs)";
  const char *const merged = ": the linker merged its table";
  // The figures of ../shared/corpus/README.md.
  EXPECT_EQ(json_rows("corpus/MC3ETQ corpus/TM.EXE near-misses"),
            "corpus/MC3ETQ/FIG2SHP.EXE|summer87|lz91|123|10|None\n"
            "corpus/MC3ETQ/FIGSEP.EXE|summer87|lz91|120|6|None\n"
            "corpus/MC3ETQ/MC3EDT.EXE|summer87|lz91|88|8|None\n"
            "corpus/MC3ETQ/MC3ETQ.EXE|summer87|lz91|243|23|None\n"
            "corpus/MC3ETQ/MC3SEL.EXE|summer87|lz91|84|8|None\n"
            "corpus/MC3ETQ/SHP2FIG.EXE|summer87|lz91|116|6|None\n"
            "corpus/TM.EXE|summer87|None|392|1|None\n"
            "near-misses/AVISO.EXE|clipper5|None|None|None|Clipper 5 program" +
                std::string(merged) + reads +
                "\n"
                "near-misses/PRINTER.EXE|clipper5|None|None|None|Clipper 5 "
                "program" +
                merged + reads +
                "\n"
                "near-misses/SIMULADOR.EXE|windows|None|None|None|Windows "
                "program" +
                reads + "\n");
  EXPECT_EQ(json_rows("--no-unpack corpus/MC3ETQ/MC3ETQ.EXE"),
            "corpus/MC3ETQ/MC3ETQ.EXE|summer87|lz91|None|None|packed with "
            "LZEXE 0.91; unpack it first, or leave out --no-unpack\n");
}

} // namespace
