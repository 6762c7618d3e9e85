// The real programs of the shared corpus as side-by-side cases
// (tests/support/side_by_side.h): how each is started, what data it finds,
// the keys that lead it through its screens, and what those screens must
// reach, so that a script that no longer gets there fails rather than
// compares less.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/side_by_side.h"

struct CorpusRun {
  std::string name;
  std::string folder;             // under the corpus folder, or ""
  std::vector<std::string> files; // the program first, then its overlays
  std::vector<std::string> setup;
  std::vector<std::string> script;
  // Reached when a screen of the original's run shows it, or how the run
  // ended (BASE.END) or the files it named (BASE.LOG) hold it.
  std::vector<std::string> reaches;
  // A text that a screen shows, and the file of the program that holds it.
  std::string visible, visible_file;
};

// One short run of each corpus program: SCCV, CVTEABE, TM, ESTO, and
// SERIE900 as far as an overlay.
std::vector<CorpusRun> first_screens();
// SERIE900's longer runs: through its five overlays, its registers and a
// normal end, and into two more run-time errors inside an overlay.
std::vector<CorpusRun> serie900_tours();

// The program files of a run, read from `corpus`.
DosFiles program_files(const std::filesystem::path &corpus,
                       const CorpusRun &run);
// The data files each of its runs starts with.
DosFiles data_files(const CorpusRun &run);
// The case of a run with `other` as its second side.
SideBySideCase side_by_side_case(const CorpusRun &run, const DosFiles &original,
                                 const DosFiles &other, const char *what);
// Whether the run reached the text (see CorpusRun::reaches).
bool reached(const RunRecord &record, const std::string &text);
