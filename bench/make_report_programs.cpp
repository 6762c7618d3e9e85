// kvnx_report_bench_programs DIR [COUNT [ENTRIES]]: writes COUNT (1,000)
// programs for the report's benchmark, P0000.EXE on: tables of 400 to 4,000
// entries (or all of ENTRIES) in modules of 40, a tenth to a half of the
// names shared between modules.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/fixtures/clipper_fixture.h"
#include "tests/support/file_contents.h"

namespace {

fixture::Options program(size_t index, size_t fixed_entries) {
  const size_t entries =
      fixed_entries != 0 ? fixed_entries : 400 + (index * 37) % 3600;
  const size_t shared = 4 + index % 17; // names every module holds
  std::vector<std::vector<SymbolEntry>> modules;
  for (size_t e = 0; modules.size() * 40 < entries; ++e) {
    std::vector<SymbolEntry> module;
    module.push_back(fixture::named("MOD" + std::to_string(e)));
    for (size_t i = 1; i < 40; ++i) {
      const size_t n = i < shared ? i : e * 40 + i;
      module.push_back(fixture::named("S" + std::to_string(n), uint16_t(n >> 8),
                                      uint16_t(n)));
    }
    modules.push_back(module);
  }
  fixture::Options options;
  options.table = fixture::modules_table(modules);
  return options;
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr,
                 "usage: kvnx_report_bench_programs DIR [COUNT [ENTRIES]]\n");
    return 2;
  }
  const size_t count = argc >= 3 ? size_t(std::atol(argv[2])) : 1000;
  const size_t entries = argc == 4 ? size_t(std::atol(argv[3])) : 0;
  for (size_t i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/P%04zu.EXE", i);
    const std::string path = argv[1] + std::string(name);
    if (!write_file(path, fixture::build(program(i, entries)).bytes)) {
      std::fprintf(stderr, "kvnx_report_bench_programs: cannot write %s\n",
                   path.c_str());
      return 1;
    }
  }
  return 0;
}
