// KVNX.COM, the real DOS program, run in DOSBox on fixture programs and
// compared with the host build on the same targets and command lines: the
// final screen, cell by cell, and the return code must be identical. One
// DOSBox session runs every case (tests/support/dosbox_session.h).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/lzexe.h"
#include "tests/fixtures/clipper_fixture.h"
#include "tests/support/dosbox_session.h"
#include "tests/support/file_contents.h"
#include "tests/support/screen_expect.h"

// Where the DOS build is left out, the check only skips.
#if !defined(KVNX_DOS_COM)
#define KVNX_DOS_COM ""
#define KVNX_DOS_SAVESCR ""
#endif

// The real programs, drive D: of both builds, where ../shared is present.
const fs::path corpus_dir = KVNX_CORPUS_DIR;

namespace {

const DosPrograms programs{KVNX_DOS_COM, KVNX_DOS_SAVESCR, KVNX_BINARY};

struct DosCase {
  const char *what;
  const char *arguments;  // the command line after KVNX.COM
  bool on_corpus = false; // a real program, from drive D:
  // The DOS version that DOSBox is set to report ("VER SET"), or none for
  // its own. These cases come last, since the batch file never sets the
  // version back.
  const char *dos_version = nullptr;
  // A real program packed with LZEXE, unpacked into drive C: by the test,
  // with the statistics line it must show.
  const char *unpacked_statistics = nullptr;
};

const DosCase cases[] = {
    {"help screen", ""},
    {"plain run with /d", "PLAIN /d"},
    {"overlaid, overlays present", "OVLD.EXE"},
    {"overlaid, start-up code in the overlay", "INOVL"},
    {"missing overlay", "GONE"},
    {"not an executable", "NOTEXE.TXT"},
    {"syntax error", "PLAIN /x"},
    {"illegal character", "PL*N /x"},
    {"invalid symbol", "BADSYM"},
    {"names with the punctuation of DOS file names", "PUNCT /d"},
    {"a name with an asterisk", "STAR"},
    {"3,000 entries, repeats and modules", "REPEATS"},
    {"6,000 distinct entries", "DISTINCT"},
    {"real plain program", "D:\\TM /d", true},
    {"real overlaid program", "D:\\G900\\SERIE900.EXE", true},
    // The figures of ../shared/corpus/README.md.
    {"unpacked FIG2SHP", "FIG2SHP", true, nullptr,
     "InFile Symbol Count: 123    Duplicates: 10"},
    {"unpacked FIGSEP", "FIGSEP", true, nullptr,
     "InFile Symbol Count: 120    Duplicates: 6"},
    {"unpacked MC3EDT", "MC3EDT", true, nullptr,
     "InFile Symbol Count: 88     Duplicates: 8"},
    {"unpacked MC3ETQ", "MC3ETQ /d", true, nullptr,
     "InFile Symbol Count: 243    Duplicates: 23"},
    {"unpacked MC3SEL", "MC3SEL", true, nullptr,
     "InFile Symbol Count: 84     Duplicates: 8"},
    {"unpacked SHP2FIG", "SHP2FIG", true, nullptr,
     "InFile Symbol Count: 116    Duplicates: 6"},
    // No program path in the environment, other open modes, the country
    // buffer of DOS 2.
    {"DOS 2.11 help screen", "", false, "2.11"},
    {"DOS 2.11 plain run", "PLAIN /d", false, "2.11"},
    {"DOS 2.11 overlaid run", "OVLD.EXE", false, "2.11"},
    {"DOS 2.11 missing overlay", "GONE", false, "2.11"},
};
constexpr size_t case_count = sizeof cases / sizeof cases[0];

void write_target(const fs::path &dir, const std::string &name,
                  const std::vector<uint8_t> &bytes) {
  write_file(dir / name, bytes);
  set_fixed_time(dir / name);
}

std::vector<SymbolEntry> two_modules() {
  using fixture::named;
  return fixture::modules_table(
      {{named("MAIN"), named("INKEY", 0x300), named("TRIM", 0x310)},
       {named("REPORT"), named("INKEY", 0x300), named("TRIM", 0x310),
        named("CTITLE", 0x200, 0x40)}});
}

fixture::Options overlaid(fixture::Kind kind,
                          std::vector<std::string> overlays) {
  fixture::Options options;
  options.kind = kind;
  options.table = two_modules();
  options.overlay_names = std::move(overlays);
  return options;
}

// Enough entries for the duplicate search's index to grow many times: 1,201
// distinct ones, names alike with other addresses among them, then repeats;
// an empty entry now and then.
std::vector<SymbolEntry> many_repeats(size_t entries) {
  std::vector<SymbolEntry> table{fixture::empty_entry()};
  for (size_t i = 1; i < entries; ++i) {
    const size_t n = i % 1201;
    table.push_back(i % 97 == 0 ? fixture::empty_entry()
                                : fixture::named("S" + std::to_string(n % 400),
                                                 uint16_t(n / 400)));
  }
  return table;
}

// No two entries alike: the index grows to 16,384 slots. (Without it the
// search would take some 20 s in DOSBox here, well inside its time limit.)
std::vector<SymbolEntry> all_distinct(size_t entries) {
  std::vector<SymbolEntry> table{fixture::empty_entry()};
  for (size_t i = 1; i < entries; ++i)
    table.push_back(
        fixture::named("D" + std::to_string(i), uint16_t(i >> 8), uint16_t(i)));
  return table;
}

// Modules named after source files such as !CENTRA.PRG, and every other
// punctuation mark DOS allows in a file name; one name repeats.
fixture::Options punctuation_names() {
  using fixture::named;
  fixture::Options options;
  options.table = fixture::modules_table(
      {{named("!CENTRA"), named("#%&'()"), named("@^`{}~", 0x300)},
       {named("!FILEEXT"), named("@^`{}~", 0x300), named("$-_", 0x310)}});
  return options;
}

// The real packed programs, unpacked in memory and written to drive C: as
// the programs they hold.
void write_unpacked_programs(const fs::path &dir) {
  for (const DosCase &c : cases) {
    if (!c.unpacked_statistics)
      continue;
    const std::string name =
        std::string(c.arguments).substr(0, std::string(c.arguments).find(' ')) +
        ".EXE";
    const LzexeUnpacked inside =
        unpack_lzexe(file_bytes(corpus_dir / "MC3ETQ" / name));
    if (inside.ok)
      write_target(dir, name, inside.file);
  }
}

void write_targets(const fs::path &dir) {
  fixture::Options plain;
  plain.table = two_modules();
  write_target(dir, "PLAIN.EXE", fixture::build(plain).bytes);
  write_target(dir, "OVLD.EXE",
               fixture::build(overlaid(fixture::Kind::behind_manager,
                                       {"OVLD1.OVL", "OVLD2.OVL"}))
                   .bytes);
  write_target(dir, "OVLD1.OVL", {'o', 'v', 'l', '1'});
  write_target(dir, "OVLD2.OVL", {'o', 'v', 'l', '2'});
  // The overlay stored above its base, so the file stays small: DOSBox
  // cannot seek past 2 GiB.
  fixture::Options in_overlay =
      overlaid(fixture::Kind::in_overlay, {"INOVL1.OVL"});
  in_overlay.file_paragraph = 0x0C00;
  in_overlay.base_paragraph = 0x0900;
  write_target(dir, "INOVL.EXE", fixture::build(in_overlay).bytes);
  write_target(dir, "INOVL1.OVL", {'o', 'v', 'l'});
  write_target(
      dir, "GONE.EXE",
      fixture::build(overlaid(fixture::Kind::behind_manager, {"GONE1.OVL"}))
          .bytes);
  const std::string text = "This is a letter, not a program.\r\n";
  write_target(dir, "NOTEXE.TXT", {text.begin(), text.end()});
  fixture::Options bad = plain;
  bad.table.push_back(fixture::named("GOOD", 0x400));
  bad.table.push_back(fixture::raw_entry(
      {'B', 'A', 'D', ' ', 'N', 'A', 'M', 'E', 0, 0, 0, 0, 0, 0, 4, 0}));
  write_target(dir, "BADSYM.EXE", fixture::build(bad).bytes);
  write_target(dir, "PUNCT.EXE", fixture::build(punctuation_names()).bytes);
  fixture::Options star = plain;
  star.table.push_back(fixture::named("A*B", 0x400));
  write_target(dir, "STAR.EXE", fixture::build(star).bytes);
  fixture::Options repeats;
  repeats.table = many_repeats(3000);
  write_target(dir, "REPEATS.EXE", fixture::build(repeats).bytes);
  fixture::Options distinct;
  distinct.table = all_distinct(6000);
  write_target(dir, "DISTINCT.EXE", fixture::build(distinct).bytes);
  if (fs::is_directory(corpus_dir))
    write_unpacked_programs(dir);
}

// The batch file: each case, its ERRORLEVEL into R<i>.TXT, its screen into
// S<i>.BIN.
std::string batch_file() {
  std::string bat;
  for (size_t i = 0; i < case_count; ++i) {
    const std::string n = std::to_string(i);
    if (const char *version = cases[i].dos_version)
      bat += ver_set_line(version);
    bat += batch_run(std::string("KVNX.COM ") + cases[i].arguments, n,
                     "R" + n + ".TXT", "S" + n + ".BIN");
  }
  return bat;
}

HostRun run_host(const fs::path &dir, const DosCase &c, size_t index,
                 const std::string &version, const std::string &country) {
  const fs::path dump = dir.parent_path() / ("host" + std::to_string(index));
  // Drive D: holds the real programs, where they are here at all.
  const std::string drive_d =
      fs::is_directory(corpus_dir)
          ? "KVNX_DRIVE_D='" + corpus_dir.string() + "' "
          : std::string();
  return run_host(programs, dir, c.arguments,
                  drive_d + "KVNX_DOS_VERSION=" + version + " KVNX_COUNTRY='" +
                      country + "'",
                  dump);
}

class DosBoxRuns : public ::testing::TestWithParam<size_t> {
protected:
  static void SetUpTestSuite() {
    skip_reason = dosbox_unavailable(programs);
    if (!skip_reason.empty())
      return;
    if (!session.prepare(programs)) {
      skip_reason = "no temporary folder";
      return;
    }
    write_targets(session.drive_c);
    std::string drive_d;
    if (fs::is_directory(corpus_dir))
      drive_d = "mount D \"" + corpus_dir.string() + "\"\n";
    session.run(batch_file(), drive_d, 120);
  }

  static void TearDownTestSuite() {
    // A failed case leaves the folder for a look at its files.
    session.finish(any_failed);
  }

  static inline std::string skip_reason;
  static inline DosBoxSession session;
  static inline bool any_failed = false;
};

TEST_P(DosBoxRuns, ScreenAndReturnCodeMatchTheHostBuild) {
  if (!skip_reason.empty())
    GTEST_SKIP() << skip_reason;
  const DosCase &c = cases[GetParam()];
  if (c.on_corpus && !fs::is_directory(corpus_dir))
    GTEST_SKIP() << "the real programs are not here: " << corpus_dir;
  const std::string n = std::to_string(GetParam());
  ASSERT_EQ(session.status, 0)
      << "DOSBox failed or timed out; see " << (session.work / "dosbox.log");
  ASSERT_FALSE(session.dos_version.empty())
      << "SAVESCR /I wrote no DOS version";

  const std::vector<uint8_t> dos_screen =
      file_bytes(session.drive_c / ("S" + n + ".BIN"));
  const std::string dos_code = read_text(session.drive_c / ("R" + n + ".TXT"));
  ASSERT_EQ(dos_screen.size(), screen_bytes) << c.what;

  const std::string version =
      c.dos_version ? c.dos_version : session.dos_version;
  const std::string &country = session.country;
  const HostRun host =
      run_host(session.drive_c, c, GetParam(), version, country);
  ASSERT_EQ(host.screen.size(), screen_bytes) << c.what;
  EXPECT_EQ(dos_code, std::to_string(host.return_code)) << c.what;
  EXPECT_TRUE(dos_screen == host.screen)
      << c.what << " (DOS " << version << ", country " << country << ")\n"
      << differences(dos_screen, host.screen) << "DOS screen:\n"
      << screen_text(dos_screen) << "host screen:\n"
      << screen_text(host.screen);
  if (c.unpacked_statistics) {
    EXPECT_EQ(dos_code, "0") << c.what;
    std::string statistics = cells_text(dos_screen, 16, 17, 46);
    statistics.erase(statistics.find_last_not_of(' ') + 1);
    EXPECT_EQ(statistics, c.unpacked_statistics) << c.what;
  }
  if (HasFailure()) {
    any_failed = true;
    ADD_FAILURE() << "the files are kept in " << session.work;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DosBoxRuns,
                         ::testing::Range<size_t>(0, case_count),
                         [](const ::testing::TestParamInfo<size_t> &info) {
                           std::string name;
                           for (const char *p = cases[info.param].what; *p; ++p)
                             name += isalnum(static_cast<unsigned char>(*p))
                                         ? *p
                                         : '_';
                           return name;
                         });

} // namespace
