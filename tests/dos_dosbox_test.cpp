// KVNX.COM, the real DOS program, run in DOSBox on fixture programs and
// compared with the host build on the same targets and command lines: the
// final screen, cell by cell, and the return code must be identical. One
// DOSBox session runs every case from a batch file; SAVESCR.COM saves the
// text video memory after each one, and the batch file records the
// ERRORLEVEL. The host build then runs with the DOS version and country
// that the DOS under DOSBox reported.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fixtures/clipper_fixture.h"

// Where the DOS build is left out, the check only skips.
#if !defined(KVNX_DOS_COM)
#define KVNX_DOS_COM ""
#define KVNX_DOS_SAVESCR ""
#endif

namespace fs = std::filesystem;

// The real programs, drive D: of both builds, where ../shared is present.
const fs::path corpus_dir = KVNX_CORPUS_DIR;

namespace {

constexpr size_t screen_bytes = 4000;

struct DosCase {
  const char *what;
  const char *arguments;  // the command line after KVNX.COM
  bool on_corpus = false; // a real program, from drive D:
  // The DOS version that DOSBox is set to report ("VER SET"), or none for
  // its own. These cases come last, since the batch file never sets the
  // version back.
  const char *dos_version = nullptr;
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
    {"3,000 entries, repeats and modules", "REPEATS"},
    {"real plain program", "D:\\TM /d", true},
    {"real overlaid program", "D:\\G900\\SERIE900.EXE", true},
    // No program path in the environment, other open modes, the country
    // buffer of DOS 2.
    {"DOS 2.11 help screen", "", false, "2.11"},
    {"DOS 2.11 plain run", "PLAIN /d", false, "2.11"},
    {"DOS 2.11 overlaid run", "OVLD.EXE", false, "2.11"},
    {"DOS 2.11 missing overlay", "GONE", false, "2.11"},
};
constexpr size_t case_count = sizeof cases / sizeof cases[0];

std::vector<uint8_t> read_file(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string read_text(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::string text;
  std::getline(in, text);
  while (!text.empty() && (text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  return text;
}

void write_file(const fs::path &path, const std::vector<uint8_t> &bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char *>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// Files written here get one fixed time, an odd second included, so that
// both builds pack the same date and time.
void write_target(const fs::path &dir, const std::string &name,
                  const std::vector<uint8_t> &bytes) {
  write_file(dir / name, bytes);
  using namespace std::chrono;
  const auto when =
      sys_days{year{1994} / 6 / 15} + hours{10} + minutes{20} + seconds{31};
  fs::last_write_time(dir / name, fs::file_time_type::clock::from_sys(when));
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
  fixture::Options repeats;
  repeats.table = many_repeats(3000);
  write_target(dir, "REPEATS.EXE", fixture::build(repeats).bytes);
}

// The batch file: each case, its ERRORLEVEL into R<i>.TXT, its screen into
// S<i>.BIN. DOSBox applies a redirection on an IF line whatever the test
// says, so the return code is told apart by jumps.
std::string batch_file() {
  std::ostringstream bat;
  bat << "@ECHO OFF\r\nSAVESCR /I INFO.TXT\r\n";
  for (size_t i = 0; i < case_count; ++i) {
    const std::string n = std::to_string(i);
    if (const char *version = cases[i].dos_version)
      bat << "VER SET " << version[0] << ' ' << (version + 2) << "\r\n";
    bat << "KVNX.COM " << cases[i].arguments << "\r\n"
        << "IF ERRORLEVEL 255 GOTO E" << n << "\r\n"
        << "IF ERRORLEVEL 1 GOTO X" << n << "\r\n"
        << "ECHO 0>R" << n << ".TXT\r\nGOTO S" << n << "\r\n"
        << ":E" << n << "\r\nECHO 255>R" << n << ".TXT\r\nGOTO S" << n << "\r\n"
        << ":X" << n << "\r\nECHO OTHER>R" << n << ".TXT\r\n"
        << ":S" << n << "\r\nSAVESCR S" << n << ".BIN\r\n";
  }
  return bat.str();
}

// No window, no sound devices, as fast as the host allows; the batch file
// runs and DOSBox ends.
std::string dosbox_conf(const fs::path &drive_c) {
  std::string drive_d;
  if (fs::is_directory(corpus_dir))
    drive_d = "mount D \"" + corpus_dir.string() + "\"\n";
  return "[sdl]\nfullscreen=false\noutput=surface\n"
         "[dosbox]\nmachine=svga_s3\nmemsize=16\n"
         "[cpu]\ncore=auto\ncycles=max\n"
         "[mixer]\nnosound=true\n"
         "[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n"
         "[sblaster]\nsbtype=none\n[gus]\ngus=false\n[midi]\nmpu401=none\n"
         "[autoexec]\nmount C \"" +
         drive_c.string() + "\"\n" + drive_d + "C:\nCALL RUN.BAT\nexit\n";
}

bool have_program(const char *name) {
  const std::string probe =
      std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(probe.c_str()) == 0;
}

// The command line as single-quoted shell words: no backslash, asterisk or
// blank means anything to the shell.
std::string shell_words(const std::string &arguments) {
  std::istringstream in(arguments);
  std::string word, words;
  while (in >> word)
    words += " '" + word + "'";
  return words;
}

struct HostRun {
  std::vector<uint8_t> screen;
  int return_code = -1;
};

HostRun run_host(const fs::path &dir, const DosCase &c, size_t index,
                 const std::string &version, const std::string &country) {
  const fs::path dump = dir.parent_path() / ("host" + std::to_string(index));
  // Drive D: holds the real programs, where they are here at all.
  const std::string drive_d =
      fs::is_directory(corpus_dir)
          ? "KVNX_DRIVE_D='" + corpus_dir.string() + "' "
          : std::string();
  const std::string command =
      "cd '" + dir.string() + "' && KVNX_SCREEN=off KVNX_PASS_NS=0 " +
      "KVNX_SOUND=off " + drive_d + "KVNX_DOS_VERSION=" + version +
      " KVNX_COUNTRY='" + country + "' KVNX_DUMP='" + dump.string() + "' '" +
      KVNX_BINARY + "'" + shell_words(c.arguments) + " >/dev/null 2>&1";
  HostRun run;
  const int status = std::system(command.c_str());
  run.return_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  const std::vector<uint8_t> frames = read_file(dump);
  if (frames.size() >= screen_bytes)
    run.screen.assign(frames.end() - screen_bytes, frames.end());
  return run;
}

std::string screen_text(const std::vector<uint8_t> &screen) {
  std::string text;
  for (size_t row = 0; row < 25 && screen.size() >= screen_bytes; ++row) {
    for (size_t column = 0; column < 80; ++column) {
      const uint8_t c = screen[(row * 80 + column) * 2];
      text += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '.';
    }
    text += '\n';
  }
  return text;
}

// The first cells that differ, as row, column, and both cells in hex.
std::string differences(const std::vector<uint8_t> &dos,
                        const std::vector<uint8_t> &host) {
  std::ostringstream out;
  int shown = 0;
  for (size_t cell = 0; cell < screen_bytes / 2 && shown < 10; ++cell) {
    const size_t at = cell * 2;
    if (dos[at] == host[at] && dos[at + 1] == host[at + 1])
      continue;
    char line[80];
    snprintf(line, sizeof line,
             "row %zu column %zu: DOS %02X/%02X host %02X/%02X\n", cell / 80,
             cell % 80, dos[at], dos[at + 1], host[at], host[at + 1]);
    out << line;
    ++shown;
  }
  return out.str();
}

class DosBoxRuns : public ::testing::TestWithParam<size_t> {
protected:
  static void SetUpTestSuite() {
    skip_reason = unavailable();
    if (!skip_reason.empty())
      return;
    char pattern[] = "/tmp/kvnx_dos_XXXXXX";
    if (!mkdtemp(pattern)) {
      skip_reason = "no temporary folder";
      return;
    }
    work = pattern;
    drive_c = work / "C";
    fs::create_directory(drive_c);
    fs::copy_file(KVNX_DOS_COM, drive_c / "KVNX.COM");
    fs::copy_file(KVNX_DOS_SAVESCR, drive_c / "SAVESCR.COM");
    write_targets(drive_c);
    std::ofstream(drive_c / "RUN.BAT", std::ios::binary) << batch_file();
    std::ofstream(work / "dosbox.conf") << dosbox_conf(drive_c);
    // HOME points into the work folder, where DOSBox may keep its own
    // settings file; no window and no sound device are opened.
    const std::string command = "cd '" + work.string() + "' && HOME='" +
                                work.string() +
                                "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "
                                "timeout 120 dosbox -conf dosbox.conf "
                                "-noconsole >dosbox.log 2>&1";
    dosbox_status = std::system(command.c_str());
    const std::string info = read_text(drive_c / "INFO.TXT");
    if (info.size() == 8) {
      dos_version = info.substr(0, 4);
      country = info.substr(5, 3);
    }
  }

  static void TearDownTestSuite() {
    // A failed case leaves the folder for a look at its files.
    if (!work.empty() && !any_failed)
      fs::remove_all(work);
  }

  // Why the check cannot run here, or nothing.
  static std::string unavailable() {
    if (std::string(KVNX_DOS_COM).empty())
      return "KVNX.COM is not built: this g++ makes no 16-bit code";
    if (!fs::exists(KVNX_DOS_COM) || !fs::exists(KVNX_DOS_SAVESCR))
      return "KVNX.COM or SAVESCR.COM is missing from the build";
    if (!have_program("dosbox"))
      return "dosbox is not installed (apt-get install -y dosbox)";
    if (!have_program("timeout"))
      return "timeout is not installed";
    return "";
  }

  static inline std::string skip_reason;
  static inline fs::path work, drive_c;
  static inline int dosbox_status = -1;
  static inline bool any_failed = false;
  static inline std::string dos_version, country;
};

TEST_P(DosBoxRuns, ScreenAndReturnCodeMatchTheHostBuild) {
  if (!skip_reason.empty())
    GTEST_SKIP() << skip_reason;
  const DosCase &c = cases[GetParam()];
  if (c.on_corpus && !fs::is_directory(corpus_dir))
    GTEST_SKIP() << "the real programs are not here: " << corpus_dir;
  const std::string n = std::to_string(GetParam());
  ASSERT_EQ(dosbox_status, 0)
      << "DOSBox failed or timed out; see " << (work / "dosbox.log");
  ASSERT_FALSE(dos_version.empty()) << "SAVESCR /I wrote no DOS version";

  const std::vector<uint8_t> dos_screen =
      read_file(drive_c / ("S" + n + ".BIN"));
  const std::string dos_code = read_text(drive_c / ("R" + n + ".TXT"));
  ASSERT_EQ(dos_screen.size(), screen_bytes) << c.what;

  const std::string version = c.dos_version ? c.dos_version : dos_version;
  const HostRun host = run_host(drive_c, c, GetParam(), version, country);
  ASSERT_EQ(host.screen.size(), screen_bytes) << c.what;
  EXPECT_EQ(dos_code, std::to_string(host.return_code)) << c.what;
  EXPECT_TRUE(dos_screen == host.screen)
      << c.what << " (DOS " << version << ", country " << country << ")\n"
      << differences(dos_screen, host.screen) << "DOS screen:\n"
      << screen_text(dos_screen) << "host screen:\n"
      << screen_text(host.screen);
  if (HasFailure()) {
    any_failed = true;
    ADD_FAILURE() << "the files are kept in " << work;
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
