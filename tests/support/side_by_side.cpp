/*
 * Runs the two programs of each case, the original as side A and the other as side B, in a single
 * DOSBox session and compares what was recorded of them. run builds drive C: in a scratch folder,
 * writes one batch file for all cases, starts DOSBox, then has record read each side's screens,
 * ending and file log for compare_runs. The batch and the reading meet only through the names from
 * run_base, so the two must keep to the same ones.
 */
#include "tests/support/side_by_side.h"

#include <stdlib.h>

#include <sstream>

#include "tests/support/dosbox_session.h"
#include "tests/support/file_contents.h"
#include "tests/support/shell_run.h"

namespace {

// The size of a recorded screen decides how it is compared and drawn: 80 x 25 cells of two bytes,
// or two graphics banks of 2000h bytes.
constexpr size_t text_screen_bytes = 4000;
constexpr size_t cga_screen_bytes = 16384;
// A machine of some 20 MHz: fast for these programs, and slow enough that
// a loaded host keeps up with it.
constexpr const char *machine_cycles = "fixed 20000";

// The base name of a run's files in C:\OUT: the side's letter and the
// case's number.
std::string run_base(char side, size_t index) {
  // Case 7 gives A007 and B007, short enough for a DOS file name.
  char base[8];
  snprintf(base, sizeof base, "%c%03zu", side, index);
  return base;
}

std::string case_folder(size_t index, char side) {
  return std::to_string(index) + side;
}

std::string crlf_lines(const std::vector<std::string> &lines) {
  std::string text;
  for (const std::string &line : lines)
    text += line + "\r\n";
  return text;
}

// The variable a "SET NAME=VALUE" line sets, or nothing.
std::string set_variable(const std::string &line) {
  // "SET PATH=C:\X" gives "PATH": the name starts at 4 and runs up to the equals sign.
  if (line.rfind("SET ", 0) != 0)
    return "";
  const size_t equals = line.find('=');
  return equals == std::string::npos ? "" : line.substr(4, equals - 4);
}

std::string as_text(const std::vector<uint8_t> &bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// The first cells of a text screen that differ: row, column, and each
// side's character and attribute in hex.
std::string cell_differences(const std::vector<uint8_t> &a,
                             const std::vector<uint8_t> &b) {
  // Both screens must have the same size, which compare_runs checks first. A row takes 160 bytes,
  // so offset 322 is row 2, column 1. The list stops after ten cells.
  std::string out;
  int shown = 0;
  for (size_t at = 0; at + 1 < a.size() && shown < 10; at += 2) {
    if (a[at] == b[at] && a[at + 1] == b[at + 1])
      continue;
    char line[80];
    snprintf(line, sizeof line,
             "row %zu column %zu: original %02X/%02X, other %02X/%02X\n",
             at / 160, at % 160 / 2, a[at], a[at + 1], b[at], b[at + 1]);
    out += line;
    ++shown;
  }
  return out;
}

// The first graphics bytes that differ, as pixel row and byte column.
std::string cga_differences(const std::vector<uint8_t> &a,
                            const std::vector<uint8_t> &b) {
  std::ostringstream out;
  int shown = 0;
  // Offset 2050h lies 80 bytes into the second bank: 80 / 80 * 2 + 1 makes it pixel row 3, byte 0.
  for (size_t at = 0; at < a.size() && at < b.size() && shown < 10; ++at) {
    if (a[at] == b[at])
      continue;
    // Even pixel rows from offset 0, odd ones from 2000h, 80 bytes each.
    const size_t row = (at % 0x2000) / 80 * 2 + at / 0x2000;
    char line[80];
    snprintf(line, sizeof line,
             "pixel row %zu byte %zu: original %02X, other %02X\n", row,
             at % 0x2000 % 80, a[at], b[at]);
    out << line;
    ++shown;
  }
  return out.str();
}

// The ending is tested first, because record puts the screen of a program's end last; a run with
// that screen alone is named by its end, not its start.
std::string screen_name(size_t index, size_t count, bool ended_by_itself) {
  if (ended_by_itself && index + 1 == count)
    return "the last screen (as the program ended)";
  return index == 0 ? "the first screen (after the start)"
                    : "the screen after step " + std::to_string(index);
}

bool ended_by_itself(const RunRecord &run) {
  return run.end.rfind("EXIT", 0) == 0;
}

std::string first_line_difference(const std::string &a, const std::string &b) {
  std::istringstream in_a(a), in_b(b);
  std::string line_a, line_b;
  // Lines are counted from 1. Where one text is shorter, "(none)" stands for its missing line.
  for (int line = 1;; ++line) {
    const bool more_a = static_cast<bool>(std::getline(in_a, line_a));
    const bool more_b = static_cast<bool>(std::getline(in_b, line_b));
    if (!more_a && !more_b)
      return "";
    if (!more_a || !more_b || line_a != line_b)
      return "line " + std::to_string(line) + ": \"" +
             (more_a ? line_a : "(none)") + "\" and \"" +
             (more_b ? line_b : "(none)") + "\"\n";
  }
}

} // namespace

// An empty answer means the runs can go ahead; otherwise it gives the first thing found missing.
std::string side_by_side_unavailable(const std::string &keyshot_com) {
  if (keyshot_com.empty())
    return "KEYSHOT.COM is not built (-DKVNX_DOS=OFF, or a g++ that makes "
           "no 16-bit code)";
  if (!fs::exists(keyshot_com))
    return "KEYSHOT.COM is missing from the build: " + keyshot_com;
  if (!have_tool("dosbox"))
    return "dosbox is not installed (apt-get install -y dosbox)";
  if (!have_tool("timeout"))
    return "timeout is not installed";
  return "";
}

void SideBySideSession::lay_out(const SideBySideCase &c, size_t index,
                                char side) {
  const fs::path folder = work_ / "E" / case_folder(index, side);
  fs::create_directories(folder);
  // The common files go first, so a side's own file of the same name replaces the common one.
  for (const DosFiles *files :
       {&c.common, side == 'A' ? &c.original : &c.other})
    for (const auto &[name, bytes] : *files) {
      write_file(folder / name, bytes);
      set_fixed_time(folder / name);
    }
}

// The lines of both runs of a case: drive E: is the run's own folder; the
// settings; KEYSHOT armed; the program; the settings cleared again.
std::string SideBySideSession::batch_lines(const SideBySideCase &c,
                                           size_t index) {
  const std::string script = "C:\\S\\" + std::to_string(index) + ".TXT";
  write_file(work_ / "C" / "S" / (std::to_string(index) + ".TXT"),
             crlf_lines(c.script));
  std::string lines;
  for (const char side : {'A', 'B'}) {
    lay_out(c, index, side);
    // E: must be mounted before the batch changes to it, and left for C: before it is unmounted,
    // so that the next run can mount its own folder under the same letter.
    lines += "MOUNT E \"" + (work_ / "E" / case_folder(index, side)).string() +
             "\"\r\nE:\r\n" + crlf_lines(c.setup) +
             "C:\\KEYSHOT.COM C:\\OUT\\" + run_base(side, index) + " " +
             script + "\r\n" + c.command + "\r\nC:\r\nMOUNT -u E\r\n";
    // All runs share one DOS environment, so a variable left set would reach the next side or
    // case.
    for (const std::string &line : c.setup)
      if (const std::string name = set_variable(line); !name.empty())
        lines += "SET " + name + "=\r\n";
  }
  return lines;
}

// Numbered screens are read from .00 up to the first number missing, then the .EX screen, if there
// is one, is added at the end.
RunRecord SideBySideSession::record(const std::string &base) const {
  const fs::path out = work_ / "C" / "OUT";
  RunRecord run;
  for (int shot = 0; shot < 100; ++shot) {
    char extension[4];
    snprintf(extension, sizeof extension, "%02d", shot);
    const fs::path file = out / (base + "." + extension);
    if (!fs::exists(file))
      break;
    run.screens.push_back(file_bytes(file));
  }
  if (fs::exists(out / (base + ".EX")))
    run.screens.push_back(file_bytes(out / (base + ".EX")));
  run.end = as_text(file_bytes(out / (base + ".END")));
  run.files = as_text(file_bytes(out / (base + ".LOG")));
  return run;
}

std::vector<SideBySideOutcome>
SideBySideSession::run(const std::vector<SideBySideCase> &cases,
                       int timeout_seconds) {
  // A new folder takes the place of one from an earlier run, which is deleted with its files.
  // Where none can be made, the outcomes are empty even if there were cases.
  folder_ = std::make_unique<ScratchDir>("side");
  if (folder_->path().empty())
    return {};
  work_ = folder_->path();
  for (const char *folder : {"C/OUT", "C/S", "E"})
    fs::create_directories(work_ / folder);
  fs::copy_file(keyshot_com_, work_ / "C" / "KEYSHOT.COM");
  std::string batch = "@ECHO OFF\r\nC:\\KEYSHOT.COM\r\n";
  for (size_t i = 0; i < cases.size(); ++i)
    batch += batch_lines(cases[i], i);
  write_file(work_ / "C" / "RUN.BAT", batch);
  // One DOSBox runs the whole batch, so the timeout covers all the cases together. The outcomes
  // are read whatever the status.
  status_ = run_dosbox(work_, work_ / "C", "", timeout_seconds, machine_cycles);
  std::vector<SideBySideOutcome> outcomes;
  for (size_t i = 0; i < cases.size(); ++i) {
    SideBySideOutcome outcome;
    outcome.original = record(run_base('A', i));
    outcome.other = record(run_base('B', i));
    outcome.difference = compare_runs(outcome.original, outcome.other);
    outcomes.push_back(std::move(outcome));
  }
  return outcomes;
}

void SideBySideSession::remove() {
  folder_.reset();
  work_.clear();
}

// Returns nothing when the runs agree. When the numbers of screens differ, that is reported and
// the screens both runs have are still compared.
std::string compare_runs(const RunRecord &original, const RunRecord &other) {
  std::string found;
  if (original.end != other.end)
    found += "the runs ended otherwise:\n" + original.end + "and\n" + other.end;
  const size_t count = std::min(original.screens.size(), other.screens.size());
  if (original.screens.size() != other.screens.size())
    found += std::to_string(original.screens.size()) + " screens and " +
             std::to_string(other.screens.size()) + "\n";
  for (size_t i = 0; i < count; ++i) {
    const std::vector<uint8_t> &a = original.screens[i];
    const std::vector<uint8_t> &b = other.screens[i];
    if (a == b)
      continue;
    found +=
        screen_name(i, original.screens.size(), ended_by_itself(original)) +
        " differs:\n";
    if (a.size() != b.size())
      found += "a screen of " + std::to_string(a.size()) +
               " bytes and one of " + std::to_string(b.size()) + "\n";
    else
      found += a.size() == text_screen_bytes ? cell_differences(a, b)
                                             : cga_differences(a, b);
    found += "the original's:\n" + screen_picture(a) + "the other's:\n" +
             screen_picture(b);
    // Only the first screen that differs is described.
    break;
  }
  if (original.files != other.files)
    found += "the files named differ, " +
             first_line_difference(original.files, other.files);
  return found;
}

std::string screen_picture(const std::vector<uint8_t> &screen) {
  if (screen.size() == text_screen_bytes)
    return screen_text(screen);
  if (screen.size() != cga_screen_bytes)
    return "(a screen of " + std::to_string(screen.size()) + " bytes)\n";
  // Each character stands for 8 x 8 bits of the picture. The count of lit bits, 0 to 64, is scaled
  // to the ten signs: 32 gives 32 * 9 / 64 = 4, the "=", while fewer than 8 still show as a blank.
  std::string picture;
  for (size_t row = 0; row < 25; ++row) {
    for (size_t column = 0; column < 80; ++column) {
      int lit = 0;
      for (size_t y = row * 8; y < row * 8 + 8; ++y)
        lit +=
            __builtin_popcount(screen[(y % 2) * 0x2000 + y / 2 * 80 + column]);
      picture += " .:-=+*#%@"[lit * 9 / 64];
    }
    picture += '\n';
  }
  return picture;
}

bool run_shows(const RunRecord &run, const std::string &text) {
  // The text must stand within one text screen; graphics screens are passed over.
  for (const std::vector<uint8_t> &screen : run.screens)
    if (screen.size() == text_screen_bytes &&
        screen_text(screen).find(text) != std::string::npos)
      return true;
  return false;
}
