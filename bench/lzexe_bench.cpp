// The LZEXE unpacker alone, on the packed programs named: each file's best
// time of many rounds, the files taken in turn so that the unpacker's last
// result never answers for the next file, then the time of a second unpack
// of the same file (the kind scan's result taken up by the run). Prints a
// line per file and a checksum of what was unpacked, so that two builds
// can be seen to give the same bytes.
// Usage: kvnx_bench_lzexe [-r ROUNDS] FILE...
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "formats/lzexe.h"
#include "tests/support/file_contents.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// FNV-1a over the rebuilt file and the problem: equal across builds that
// unpack alike.
uint64_t digest(const LzexeUnpacked &inside) {
  uint64_t hash = 14695981039346656037ull;
  const auto mix = [&](uint8_t b) { hash = (hash ^ b) * 1099511628211ull; };
  for (uint8_t b : inside.file)
    mix(b);
  for (char c : inside.problem)
    mix(uint8_t(c));
  return hash;
}

struct Measured {
  std::string name;
  std::vector<uint8_t> bytes;
  double best = 1e9, best_again = 1e9;
  size_t out = 0;
  uint64_t hash = 0;
};

} // namespace

int main(int argc, char **argv) {
  int rounds = 200;
  int first = 1;
  if (argc > 2 && strcmp(argv[1], "-r") == 0) {
    rounds = atoi(argv[2]);
    first = 3;
  }
  std::vector<Measured> files;
  for (int i = first; i < argc; ++i)
    files.push_back({argv[i], file_bytes(argv[i])});
  if (files.size() < 2) {
    fprintf(stderr, "usage: kvnx_bench_lzexe [-r ROUNDS] FILE FILE...\n");
    return 2;
  }
  for (int round = 0; round < rounds; ++round)
    for (Measured &m : files) {
      Clock::time_point start = Clock::now();
      const auto inside = unpack_lzexe_shared(m.bytes);
      m.best = std::min(m.best, seconds_since(start));
      start = Clock::now();
      const auto again = unpack_lzexe_shared(m.bytes);
      m.best_again = std::min(m.best_again, seconds_since(start));
      if (again != inside)
        fprintf(stderr, "%s: the second unpack is not shared\n",
                m.name.c_str());
      m.out = inside->file.size();
      m.hash = digest(*inside);
    }
  uint64_t all = 0;
  for (const Measured &m : files) {
    printf("%-40s %7zu -> %7zu  %8.1f us  %6.0f MB/s out  again %6.2f us\n",
           m.name.c_str(), m.bytes.size(), m.out, m.best * 1e6,
           double(m.out) / m.best / 1e6, m.best_again * 1e6);
    all = all * 31 + m.hash;
  }
  printf("digest %016llx\n", (unsigned long long)all);
  return 0;
}
