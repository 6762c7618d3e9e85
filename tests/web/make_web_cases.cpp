// kvnx_make_web_cases DIR: the overlaid programs of the web tests, whose
// overlay files the page must fetch beside the program as DOS opens them.
// DIR/OVLPROG.EXE names OVLPROG1.OVL and OVLPROG2.OVL, both written;
// DIR/MISSOVL.EXE names MISSING.OVL, which is not there, and
// DIR/ODDOVL.EXE names "A?B.OVL", which the page must not ask for.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/fixtures/clipper_fixture.h"
#include "tests/support/file_contents.h"

namespace {

bool written(const std::string &path, const std::vector<uint8_t> &bytes) {
  if (write_file(path, bytes))
    return true;
  std::fprintf(stderr, "kvnx_make_web_cases: cannot write %s\n", path.c_str());
  return false;
}

std::vector<uint8_t> overlaid(const std::vector<std::string> &overlays) {
  fixture::Options options;
  options.kind = fixture::Kind::behind_manager;
  options.table = fixture::modules_table(
      {{fixture::named("MAIN"), fixture::named("INKEY"), fixture::named("STR")},
       {fixture::named("MENU"), fixture::named("INKEY")}});
  options.overlay_names = overlays;
  return fixture::build(options).bytes;
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kvnx_make_web_cases DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  std::filesystem::create_directories(dir);
  const std::vector<uint8_t> overlay(512, 0x90);
  bool ok = written(dir + "/OVLPROG.EXE",
                    overlaid({"OVLPROG1.OVL", "OVLPROG2.OVL"})) &&
            written(dir + "/OVLPROG1.OVL", overlay) &&
            written(dir + "/OVLPROG2.OVL", overlay) &&
            written(dir + "/MISSOVL.EXE", overlaid({"MISSING.OVL"})) &&
            written(dir + "/ODDOVL.EXE", overlaid({"A?B.OVL"}));
  return ok ? 0 : 1;
}
