// The whole kvnx command run over a host in memory and checked from
// outside, for the fuzz targets that reach it (fuzz_host_run,
// fuzz_settings) and the replay of their findings. What the command prints
// on standard error, writes and returns must agree with what the program
// did and with the documented meaning of every setting.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/safety_checked_run.h"

// A host run input: two bytes of host choices, then a run input (see
// safety_checked_run.h) for the program and its files.
struct HostRunInput {
  enum Choice : uint8_t { left_to_default, first, second, third };
  uint8_t screen = left_to_default; // then ansi, text, off
  uint8_t sound = left_to_default;  // then auto, off, a WAV file
  bool stdout_is_terminal = false;
  bool trace_unwritable = false; // KVNX_TRACE names a missing directory
  bool dump = false;             // KVNX_DUMP names a file
  bool long_tail = false;        // an argument that makes the tail too long
  bool dumb_terminal = false;
  bool small_terminal = false; // a terminal of 79 x 25
  bool no_colour = false;
  RunInput run;
};

HostRunInput decode_host_run_input(const uint8_t *data, size_t size);
std::vector<uint8_t> encode_host_run_input(const HostRunInput &input);
std::vector<std::string> faults_of_host_run(const uint8_t *data, size_t size);

// Takes from the end of `lines` the line after a run that names the target
// for what it is ("kvnx: PROG.EXE is packed with ..."), where there is
// one: true when there is none, or when it rightly stands there, after a
// run that opened the target `dos_name` and ended in an error.
bool take_target_notice(std::vector<std::string> &lines,
                        const std::string &dos_name,
                        const std::vector<std::string> &trace, int exit_code);

// A settings input: one byte of host choices (bit 0 standard output is a
// terminal, bit 1 a dumb one; the rest, modulo 26, the drive letter of the
// program's path X:\PROG), then settings, each a byte that picks the
// variable (settings_variables, modulo its size) and the value up to a
// NUL.
extern const std::vector<std::string> settings_variables;
std::vector<uint8_t> encode_settings_input(
    uint8_t host,
    const std::vector<std::pair<std::string, std::string>> &settings);
std::vector<std::string> faults_of_settings(const uint8_t *data, size_t size);
