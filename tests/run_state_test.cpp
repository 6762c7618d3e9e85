// A run's state lives in RunState: KVNX.COM, where every object of the
// program is plain to see, holds no other writable data of the program's
// own. A flag, a text or a counter added elsewhere would outlive its run in
// every host process that runs many (the tests, kvnx-report's workers).
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "tests/support/shell_run.h"

#if !defined(KVNX_DOS_COM)
#define KVNX_DOS_COM ""
#endif

namespace {

// The writable data symbols of an ELF image, by name.
std::set<std::string> writable_data(const std::string &elf) {
  const ShellRun nm = run_shell("nm -C '" + elf + "'");
  EXPECT_EQ(nm.code, 0) << nm.out;
  std::set<std::string> names;
  std::istringstream lines(nm.out);
  std::string address, type, name;
  while (lines >> address >> type && std::getline(lines >> std::ws, name))
    if (type == "b" || type == "B" || type == "d" || type == "D")
      names.insert(name);
  return names;
}

TEST(RunState, IsTheOnlyWritableDataOfTheProgram) {
  const std::string elf = std::string(KVNX_DOS_COM) + ".elf";
  if (std::string(KVNX_DOS_COM).empty() || !have_tool("nm"))
    GTEST_SKIP() << "needs KVNX.COM's link image and nm";
  const std::set<std::string> expected = {
      "state",   // the run's state
      "machine", // the PC the run talks to
      // The index's place of its slots: no data but its virtual table.
      "(anonymous namespace)::unique_index",
      // The DOS back-end: its PC and the segment DOS started it in.
      "(anonymous namespace)::real_pc", "com_psp_segment",
      // The linker script's marks.
      "bss_start", "bss_end", "stack_bottom", "stack_top", "init_array_start",
      "init_array_end"};
  EXPECT_EQ(writable_data(elf), expected);
}

} // namespace
