// The programs that the report's suites analyse: a temporary host tree to
// write them into, and one case of each kind of synthetic target and of
// each way a run fails, with the files that stand beside it.
#pragma once

#include <stdint.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/fixtures/clipper_fixture.h"
#include "tests/support/scratch_dir.h"

// A scratch folder, removed with all it holds at the end of a test.
class TempTree {
public:
  TempTree();

  const std::string &root() const { return root_; }
  std::string path(const std::string &relative) const;
  // Writes the file, making the directories on its way.
  void write(const std::string &relative, const std::vector<uint8_t> &bytes);
  void write(const std::string &relative, const std::string &text);

private:
  ScratchDir dir_{"report"};
  std::string root_;
};

struct ReportCase {
  const char *description;
  fixture::Options options;
  // The overlay files written beside the program (empty ones will do).
  std::vector<std::string> overlays;
  // The bytes of the program, when they are not a fixture's.
  std::optional<std::string> raw;
};

const std::vector<ReportCase> &report_cases();
// Shown in test listings by its description, not as raw bytes.
inline void PrintTo(const ReportCase &c, std::ostream *out) {
  *out << c.description;
}
// The case's program file (and overlay files) written as `name` in `dir`.
void write_case(TempTree &tree, const std::string &dir, const std::string &name,
                const ReportCase &c);
// The bytes that the case's program file holds.
std::vector<uint8_t> case_bytes(const ReportCase &c);
