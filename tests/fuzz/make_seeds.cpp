// Writes the seed corpora of the fuzz targets: every kind of valid program
// from the fixture builder and every failure the tests show, as run
// inputs, a set of command tails, and small LZEXE-packed files.
//   kvnx_fuzz_seeds RUN_DIR TAIL_DIR [LZEXE_DIR]
#include <stdio.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/fixtures/clipper_fixture.h"
#include "tests/fixtures/lzexe_fixture.h"
#include "tests/support/safety_checked_run.h"

namespace {

using fixture::Kind;
using fixture::named;

struct Seed {
  const char *name;
  std::function<void(fixture::Options &)> shape;
  std::function<void(RunInput &)> settings = [](RunInput &) {};
  std::vector<NeighbourFile> neighbours = {};
};

NeighbourFile overlay(const std::string &name,
                      NeighbourFile::Kind kind = NeighbourFile::regular) {
  return NeighbourFile{kind, name, {'O', 'V', 'L'}};
}

std::vector<SymbolEntry> table_of(size_t entries) {
  std::vector<SymbolEntry> table{fixture::empty_entry()};
  for (size_t i = 1; i < entries; ++i)
    table.push_back(i % 7 == 0
                        ? fixture::empty_entry()
                        : named("F" + std::to_string(i % 23), uint16_t(i % 5)));
  return table;
}

void overlaid(fixture::Options &o, Kind kind) {
  o.kind = kind;
  if (kind == Kind::in_overlay)
    o.startup_paragraph = 0x1234; // past the overlay's base, as linked
  o.overlay_names = {"A.OVL", "B.OVL"};
  o.table = table_of(40);
}

const std::vector<NeighbourFile> both_overlays = {overlay("A.OVL"),
                                                  overlay("b.ovl")};

const Seed seeds[] = {
    {"plain", [](fixture::Options &o) { o.table = table_of(60); }},
    {"plain_later_revision",
     [](fixture::Options &o) {
       o.later_revision = true;
       o.table = table_of(12);
     }},
    {"plain_dos2_mono_switch",
     [](fixture::Options &o) { o.table = table_of(9); },
     [](RunInput &r) {
       r.dos_choice = 1;
       r.video_mode = 7;
       r.switch_d = true;
     }},
    {"plain_subdir_country_fails", [](fixture::Options &) {},
     [](RunInput &r) {
       r.in_subdirectory = true;
       r.country_fails = true;
     }},
    {"plain_ansi_screen", [](fixture::Options &o) { o.table = table_of(30); },
     [](RunInput &r) { r.ansi_screen = true; }},
    {"control_bytes_in_module_window_ansi",
     [](fixture::Options &o) {
       o.table = {fixture::empty_entry(),
                  fixture::raw_entry({0x1B, '[', '2', 'J', 0x07, 0x0D, 0x0A,
                                      0x7F, 0x9B, 0x08})};
     },
     [](RunInput &r) { r.ansi_screen = true; }},
    {"dos_too_old", [](fixture::Options &) {},
     [](RunInput &r) { r.dos_choice = 4; }},
    {"behind_manager",
     [](fixture::Options &o) { overlaid(o, Kind::behind_manager); },
     [](RunInput &) {}, both_overlays},
    {"in_overlay", [](fixture::Options &o) { overlaid(o, Kind::in_overlay); },
     [](RunInput &) {}, both_overlays},
    {"in_overlay_subdir",
     [](fixture::Options &o) { overlaid(o, Kind::in_overlay); },
     [](RunInput &r) { r.in_subdirectory = true; }, both_overlays},
    {"no_extension", [](fixture::Options &o) { o.table = table_of(20); },
     [](RunInput &r) { r.no_extension = true; }},
    {"overlay_without_extension",
     [](fixture::Options &o) {
       overlaid(o, Kind::behind_manager);
       o.overlay_names = {"A.OVL", "B."};
     },
     [](RunInput &) {},
     {overlay("A.OVL"), overlay("B")}},
    {"neither", [](fixture::Options &o) { o.kind = Kind::neither; }},
    {"header_past_file", [](fixture::Options &o) { o.truncate_to = 0x1F0; }},
    {"whole_header_no_memory",
     [](fixture::Options &o) { o.header_paragraphs = 0x40; },
     [](RunInput &r) { r.memory_kib = 1; }},
    {"cs_below_data",
     [](fixture::Options &o) {
       o.kind = Kind::behind_manager;
       o.manager_data_paragraph = 0x0101;
     }},
    {"no_terminal_descriptor",
     [](fixture::Options &o) {
       o.kind = Kind::behind_manager;
       o.terminal_marker = false;
     }},
    {"empty_area",
     [](fixture::Options &o) {
       o.kind = Kind::behind_manager;
       o.manager_data_paragraph = 0x0100;
     }},
    {"missing_overlay",
     [](fixture::Options &o) { overlaid(o, Kind::behind_manager); },
     [](RunInput &) {},
     {overlay("A.OVL")}},
    {"overlay_read_only",
     [](fixture::Options &o) { overlaid(o, Kind::behind_manager); },
     [](RunInput &) {},
     {overlay("A.OVL"), overlay("B.OVL", NeighbourFile::read_only)}},
    {"overlay_directory",
     [](fixture::Options &o) { overlaid(o, Kind::behind_manager); },
     [](RunInput &) {},
     {overlay("A.OVL", NeighbourFile::directory), overlay("B.OVL")}},
    {"overlay_fifo",
     [](fixture::Options &o) { overlaid(o, Kind::behind_manager); },
     [](RunInput &) {},
     {overlay("A.OVL"), overlay("B.OVL", NeighbourFile::fifo)}},
    {"overlay_names_leave_directory",
     [](fixture::Options &o) {
       o.kind = Kind::behind_manager;
       o.overlay_names = {"..\\OUT.OVL", "C:\\ETC\\PASSWD", "/etc/passwd"};
     }},
    {"names_list_odd",
     [](fixture::Options &o) {
       o.kind = Kind::behind_manager;
       o.names_list = std::vector<uint8_t>{0, 'A', 0, 0, 0x20, 'B', 0};
     }},
    {"names_offset_outside",
     [](fixture::Options &o) {
       o.kind = Kind::behind_manager;
       o.names_offset = 0x0002;
     }},
    {"neither_place",
     [](fixture::Options &o) {
       o.kind = Kind::in_overlay;
       o.startup_paragraph = 0x1234;
       o.startup_signature = false;
     }},
    {"tables_no_memory", [](fixture::Options &o) { o.table = table_of(100); },
     [](RunInput &r) { r.memory_kib = 1; }},
    {"table_past_end",
     [](fixture::Options &o) {
       o.table = table_of(10);
       o.cut_bytes = 8;
     }},
    {"empty_table", [](fixture::Options &o) { o.table.clear(); }},
    {"bounds_reversed",
     [](fixture::Options &o) {
       o.symtab_start = 0x0050;
       o.symtab_end = 0x0049;
     },
     [](RunInput &r) { r.memory_kib = 4; }},
    {"entry0_not_empty",
     [](fixture::Options &o) {
       o.table = {named("MAIN"), named("X")};
     }},
    {"invalid_entry",
     [](fixture::Options &o) {
       o.table = table_of(8);
       o.table.push_back(fixture::raw_entry({'A', 'B', 0, 'D'}));
     }},
    {"chain_past_end",
     [](fixture::Options &o) {
       o.p1 = FarPtr{0xFFF0, 0xFFFF};
     }},
};

bool write_file(const std::string &path, const std::vector<uint8_t> &bytes) {
  FILE *file = fopen(path.c_str(), "wb");
  if (!file)
    return false;
  const bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return fclose(file) == 0 && ok;
}

std::vector<uint8_t> bytes_of_text(const std::string &text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

bool write_run_seeds(const std::string &dir) {
  for (const Seed &seed : seeds) {
    fixture::Options options;
    seed.shape(options);
    RunInput input;
    input.target = fixture::build(options).bytes;
    input.neighbours = seed.neighbours;
    seed.settings(input);
    if (!write_file(dir + "/" + seed.name, encode_run_input(input)))
      return false;
  }
  RunInput not_mz;
  not_mz.target = bytes_of_text("ZM not an executable");
  RunInput short_mz;
  short_mz.target = bytes_of_text("MZ");
  return write_file(dir + "/not_mz", encode_run_input(not_mz)) &&
         write_file(dir + "/short_mz", encode_run_input(short_mz)) &&
         write_file(dir + "/empty", encode_run_input(RunInput{}));
}

bool write_tail_seeds(const std::string &dir) {
  const char *const tails[] = {"",
                               "PROG",
                               "prog /d",
                               "PROG,d",
                               "PROG ,d",
                               ",",
                               "PROG~X",
                               "/d",
                               "\t PROG\t",
                               "PROG /d X",
                               "prog.exe -D",
                               "A*B",
                               "..\\PROG",
                               "C:PROG",
                               "\\WORK\\PROG",
                               "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789",
                               "a,b,c,d,e,f,g,h,i,j,k,l,m",
                               "PROG\r/d",
                               "PROG\x7F/d",
                               "PROG\xFF"};
  int index = 0;
  for (const char *tail : tails)
    if (!write_file(dir + "/tail" + std::to_string(index++),
                    bytes_of_text(tail)))
      return false;
  return write_file(dir + "/tail_long", std::vector<uint8_t>(127, 'A'));
}

// Small LZEXE 0.91 files with every step of the packed stream; the real
// packed programs of ../shared are read beside them by run_fuzzers.sh.
bool write_lzexe_seeds(const std::string &dir) {
  fixture::LzexeStream stream;
  for (uint8_t b : {'M', 'Z', 'A', 'B'})
    stream.literal(b);
  stream.short_copy(2, 5);
  stream.long_copy(7, 9);
  stream.segment_step();
  stream.long_copy(3, 40);
  stream.end();
  fixture::LzexeFile file;
  file.stream = stream.bytes();
  file.relocation_steps =
      fixture::lzexe_relocation_steps({{1, 0}, {4, 0x20}, {2, 0x2100}});
  file.overlay = {'O', 'V', 'L'};
  fixture::LzexeFile empty;
  fixture::LzexeStream ends;
  ends.end();
  empty.stream = ends.bytes();
  return write_file(dir + "/steps", fixture::lzexe_file(file)) &&
         write_file(dir + "/empty", fixture::lzexe_file(empty));
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 3 && argc != 4) {
    fprintf(stderr, "usage: kvnx_fuzz_seeds RUN_DIR TAIL_DIR [LZEXE_DIR]\n");
    return 2;
  }
  if (!write_run_seeds(argv[1]) || !write_tail_seeds(argv[2]) ||
      (argc == 4 && !write_lzexe_seeds(argv[3]))) {
    fprintf(stderr, "kvnx_fuzz_seeds: cannot write the seeds\n");
    return 1;
  }
  return 0;
}
