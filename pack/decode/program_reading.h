// A program read as the packer reads every program, the original and then
// its packed copy: the panel's run on its files, its model and the
// analysis that decodes it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pack/decode/panel_run.h"
#include "pack/decode/program_analysis.h"
#include "pack/model/program_model.h"
#include "pack/model/snapshot_files.h"

struct ProgramLocation {
  std::string path; // the real host path
  std::string dir;  // its folder: C:'s current directory for the run
  std::string name; // the name DOS is given
};

// Refuses what is not a regular file.
ProgramLocation place_of(HostFiles &files, const std::string &path);

struct ReadProgram {
  PanelFindings found;
  ProgramModel model;
  ProgramAnalysis analysis;
};

// The program at `place` whose bytes are `bytes`, read through `files`,
// which serves those bytes for it, and its overlay files beside it; `mz`
// is its header as read_mz reads it from those bytes.
ReadProgram read_program(SnapshotFiles &files, const ProgramLocation &place,
                         const PcSettings &settings,
                         std::shared_ptr<const std::vector<uint8_t>> bytes,
                         MzProgram mz);
// The same, the header read here.
ReadProgram read_program(SnapshotFiles &files, const ProgramLocation &place,
                         const PcSettings &settings,
                         std::shared_ptr<const std::vector<uint8_t>> bytes);

// The program at an absolute host path as it stands; refusals thrown.
ReadProgram read_program_file(HostFiles &files, const std::string &path,
                              const PcSettings &settings = panel_settings());
