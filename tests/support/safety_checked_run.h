// A whole run on the emulated PC under watch, for the fuzz targets and for
// the replay of their findings: every memory access, DOS read and host file
// open of the program is checked as it is made, and the ending is checked
// once the run is over. A run input is the fuzzers' byte format: a few
// settings, the target's bytes and the files beside it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "tests/support/pc_setup.h"

// A host file beside the target, as a run input names it.
struct NeighbourFile {
  enum Kind : uint8_t { regular, read_only, directory, fifo };
  Kind kind = regular;
  std::string name;
  std::vector<uint8_t> bytes;
};

// What a run input holds, decoded.
struct RunInput {
  uint8_t dos_choice = 0; // an index into the DOS versions tried
  uint8_t video_mode = 3;
  uint16_t memory_kib = 576;
  bool switch_d = false;        // "/d" after the name
  bool in_subdirectory = false; // the target named as SUB\PROG
  bool country_fails = false;
  bool ansi_screen = false;  // the live screen, else none
  bool no_extension = false; // the target is PROG, named as "PROG."
  std::vector<uint8_t> target;
  std::vector<NeighbourFile> neighbours;
};

// The separator between the target and each neighbouring file.
extern const char run_input_separator[];

RunInput decode_run_input(const uint8_t *data, size_t size);
std::vector<uint8_t> encode_run_input(const RunInput &input);

// The setup of a run input: its settings, the command line and the files.
PcSetup setup_of(const RunInput &input);

struct CheckedRun {
  int exit_code = 0;
  std::string trace;
  std::vector<std::string> opened; // host paths DOS tried to open, in order
  std::string screen_output;       // what the screen setting printed
  // Every property broken, one line each; empty when the run was sound.
  std::vector<std::string> faults;
};

// Runs the program to its exit under watch. `allowed_dir` is the only host
// directory from which a file may be opened ("" allows any).
CheckedRun checked_run(PcSetup setup, const std::string &allowed_dir);

// A run input run and checked: the faults found.
std::vector<std::string> faults_of_run_input(const uint8_t *data, size_t size);
// A command tail run against a valid target and checked: the faults found.
std::vector<std::string> faults_of_command_tail(const uint8_t *data,
                                                size_t size);
