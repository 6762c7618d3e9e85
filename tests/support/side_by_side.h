// Two builds of one DOS program run side by side in DOSBox under the same
// conditions, and every screen they show compared byte for byte: the check
// that a rewritten program (packed, say) behaves as its original.
//
// One DOSBox session runs every case, the original side and then the other.
// Each run gets a fresh folder as drive E: with the case's common files and
// its side's program files, all of one fixed modification time; the same
// DOS settings; and KEYSHOT.COM, resident, armed with the case's script
// (platform/real_dos/key_script.h): it saves the screen once it has settled
// after the start and after each step's keys, which it pushes into the
// BIOS keyboard buffer, sets the date and clock to the same fixed values,
// and ends the program after the last step. The machine runs at a fixed
// number of cycles, so that its speed does not follow the host's load.
#pragma once

#include <stdint.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

// Files by their DOS names (8.3, in capitals), with their bytes.
using DosFiles = std::map<std::string, std::vector<uint8_t>>;

struct SideBySideCase {
  std::string name;                // for the messages
  DosFiles common;                 // data files each run starts with
  DosFiles original, other;        // the program files of each side
  std::string command;             // the DOS command line, run from E:\ .
  std::vector<std::string> setup;  // batch lines before it ("SET X=Y")
  std::vector<std::string> script; // KEYSHOT's script, a line each
};

// What KEYSHOT.COM saved of one run.
struct RunRecord {
  // BASE.00, BASE.01, ...: the settled screens; then BASE.EX, the last
  // screen of a program that ended by itself.
  std::vector<std::vector<uint8_t>> screens;
  std::string end;   // BASE.END: how it ended, the steps taken, the modes
  std::string files; // BASE.LOG: the files it named in DOS calls
};

struct SideBySideOutcome {
  RunRecord original, other;
  std::string difference; // compare_runs of the two; empty when the same
};

// Why the check cannot run here (no KEYSHOT.COM at `keyshot_com`, no
// DOSBox), or nothing.
std::string side_by_side_unavailable(const std::string &keyshot_com);

class SideBySideSession {
public:
  explicit SideBySideSession(std::string keyshot_com)
      : keyshot_com_(std::move(keyshot_com)) {}
  // Runs every case in one DOSBox session, stopped after
  // `timeout_seconds`; an outcome for each case, in order.
  std::vector<SideBySideOutcome> run(const std::vector<SideBySideCase> &cases,
                                     int timeout_seconds);
  // The session's folder, kept for a look at its files until remove().
  const fs::path &work() const { return work_; }
  // DOSBox's exit status: 0 when the batch file ran to its end.
  int status() const { return status_; }
  void remove();

private:
  std::string batch_lines(const SideBySideCase &c, size_t index);
  void lay_out(const SideBySideCase &c, size_t index, char side);
  RunRecord record(const std::string &base) const;

  std::string keyshot_com_;
  std::unique_ptr<ScratchDir> folder_;
  fs::path work_;
  int status_ = -1;
};

// What differs between two runs: how they ended, the first screen that
// differs (its cells, then both screens in full), the files named; empty
// when nothing does.
std::string compare_runs(const RunRecord &original, const RunRecord &other);

// A saved screen for a reader: the characters of a text screen, 25 lines
// of 80, or a picture of a CGA graphics screen, a character for each 8 x 8
// pixels.
std::string screen_picture(const std::vector<uint8_t> &screen);

// Whether one of the run's text screens shows `text`.
bool run_shows(const RunRecord &run, const std::string &text);
