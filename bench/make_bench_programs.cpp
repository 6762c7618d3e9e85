// kvnx_bench_programs DIR: writes the three programs of the benchmark, each
// with 18,000 entries: all distinct, half of them repeats, all the same;
// and ONE.EXE, whose table holds its first entry alone: what a run costs
// besides its entries.
#include <cstdio>
#include <string>

#include "tests/fixtures/clipper_fixture.h"
#include "tests/support/file_contents.h"

namespace {

// Counts the empty entry that opens the table, so 17,999 entries carry names.
constexpr size_t entries = 18000;

bool write_program(const std::string &path, size_t distinct,
                   size_t count = entries) {
  fixture::Options options;
  options.table = {fixture::empty_entry()};
  for (size_t i = 1; i < count; ++i) {
    const size_t n = distinct == 0 ? 1 : (i - 1) % distinct + 1;
    options.table.push_back(fixture::named("SYM" + std::to_string(n),
                                           uint16_t(n >> 8), uint16_t(n)));
  }
  if (write_file(path, fixture::build(options).bytes))
    return true;
  std::fprintf(stderr, "kvnx_bench_programs: cannot write %s\n", path.c_str());
  return false;
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kvnx_bench_programs DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  const bool ok = write_program(dir + "/DISTINCT.EXE", entries - 1) &&
                  write_program(dir + "/HALF.EXE", (entries - 1) / 2) &&
                  write_program(dir + "/SAME.EXE", 0) &&
                  write_program(dir + "/ONE.EXE", 0, 1);
  return ok ? 0 : 1;
}
