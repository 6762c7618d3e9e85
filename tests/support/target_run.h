// Runs of the whole program on fixture programs, and what the tests read
// back from them: the DOS calls of the trace and the fields of the panel.
#pragma once

#include <string>
#include <vector>

#include "tests/fixtures/clipper_fixture.h"
#include "tests/support/pc_run.h"
#include "tests/support/screen_expect.h"

inline PcSetup program_setup(const std::vector<uint8_t> &exe,
                             std::vector<std::string> args = {"PROG"},
                             std::map<std::string, std::string> env = {}) {
  PcSetup setup = quiet_setup(std::move(args), std::move(env));
  setup.files.add("/work/PROG.EXE", exe);
  return setup;
}

inline PcRun run_fixture(const fixture::Options &options,
                         std::map<std::string, std::string> env = {}) {
  return run_program(
      program_setup(fixture::build(options).bytes, {"PROG"}, std::move(env)));
}

// The DOS calls on the target and its overlay files, from the open of the
// target to the exit: the country request of the date text is left out.
inline std::vector<std::string> target_calls(const PcRun &run) {
  std::vector<std::string> calls;
  bool opened = false;
  for (const std::string &line : run.trace_lines()) {
    if (line.rfind("dos open A0", 0) == 0 || line.rfind("dos open 00", 0) == 0)
      opened = true;
    if (!opened || line.rfind("dos ", 0) != 0)
      continue;
    if (line.rfind("dos version", 0) == 0 || line.rfind("dos country", 0) == 0)
      continue;
    calls.push_back(line);
  }
  return calls;
}

inline std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ')
    text.pop_back();
  while (!text.empty() && text.front() == ' ')
    text.erase(text.begin());
  return text;
}

// A field's text without its blanks.
inline std::string field_at(const PcRun &run, int column, int row, int width) {
  return trimmed(cells_text(run.screen, column, row, width));
}

// The five fields of the report box: the duplicates, the table, the table
// without them, and the saving, which shows twice.
inline std::vector<std::string> report_figures(const PcRun &run) {
  return {field_at(run, 28, 10, 5), field_at(run, 24, 11, 6),
          field_at(run, 51, 11, 6), field_at(run, 63, 12, 6),
          field_at(run, 41, 13, 6)};
}

inline std::string message_line(const PcRun &run) {
  return field_at(run, 16, 17, 47);
}
inline std::string load_size_shown(const PcRun &run) {
  return field_at(run, 44, 8, 19);
}
inline std::string infile_table_size(const PcRun &run) {
  return field_at(run, 52, 9, 11);
}
inline std::string outfile_table_size(const PcRun &run) {
  return field_at(run, 52, 13, 11);
}
// The bottom line of the Symbols and of the Modules window.
inline std::string last_symbol(const PcRun &run) {
  return field_at(run, 18, 12, 10);
}
inline std::string last_module(const PcRun &run) {
  return field_at(run, 18, 15, 10);
}
