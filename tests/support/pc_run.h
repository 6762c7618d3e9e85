// The test harness: the real emulated PC over in-memory files and a virtual
// clock that never sleeps. run_program makes a whole run through
// korvanex_main; PcRig keeps a PC at hand for calling the program's
// operations one at a time.
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/emulated_pc/emulated_pc.h"
#include "program/pc.h"
#include "tests/support/pc_setup.h"

struct PcRun {
  int exit_code = 0;
  std::string trace;
  std::vector<std::string> trace_lines() const;
  std::vector<uint8_t> frames; // 4,000 bytes per frame
  std::vector<uint8_t> screen; // 4,000 bytes: the displayed screen at the end
  std::string stdout_text;     // what the screen setting printed
  std::string stderr_text;
  std::vector<uint8_t> wav; // the file of a KVNX_SOUND=....wav run

  size_t frame_count() const { return frames.size() / screen_bytes; }
  // Frame `index` as 4,000 bytes.
  std::vector<uint8_t> frame(size_t index) const;
  uint8_t char_at(int column, int row) const;
  uint8_t attr_at(int column, int row) const;
  std::string row_text(int row) const; // 80 raw code page 437 bytes
};

PcRun run_program(PcSetup setup);

class PcRig {
public:
  // Builds the PC from the setup (its settings must be valid), sets
  // `machine` and resets the run state.
  explicit PcRig(PcSetup setup = {});
  ~PcRig();
  PcRig(const PcRig &) = delete;
  PcRig &operator=(const PcRig &) = delete;

  EmulatedPc &pc();
  // Runs one step; the return code when the step ended the run.
  std::optional<int> call(const std::function<void()> &step);
  PcRun outcome() const; // trace, screen and frames so far

  struct Parts; // the PC and its back-ends; run_program uses them too

private:
  std::unique_ptr<Parts> parts_;
};

// Bytes from text, for file contents.
std::vector<uint8_t> bytes_of(const std::string &text);

// The zero-terminated text at `at`, read through the current machine.
std::string string_at(FarPtr at);
// The strings of the argument table after the program path (arguments 1
// on), once the program has built it.
std::vector<std::string> argument_strings();
