// Writes the seed corpora of the fuzz targets, a folder for each in
// SEEDS_DIR: every kind of valid program from the fixture builder and every
// failure the tests show, as run inputs; the same under the host's choices
// of screen, sound, terminal and output files; a set of command tails;
// valid and refused values of every setting; and small LZEXE-packed files.
//   kvnx_fuzz_seeds SEEDS_DIR
#include <stdio.h>

#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "tests/fixtures/clipper_fixture.h"
#include "tests/fixtures/lzexe_fixture.h"
#include "tests/support/command_checks.h"
#include "tests/support/index_checks.h"
#include "tests/support/report_form_checks.h"
#include "tests/support/safety_checked_run.h"

namespace {

using fixture::Kind;
using fixture::named;

// One row of the seeds table. shape edits a default fixture::Options before the program is built,
// and settings edits the RunInput after the program and its neighbours are in it. The name becomes
// the seed's file name, so two rows with the same name would leave one file, the later one.
struct Seed {
  const char *name;
  std::function<void(fixture::Options &)> shape;
  // Does nothing rather than being left empty: run_input_of calls settings for every row, and
  // calling an empty std::function throws. Rows are filled by position, so one that gives
  // neighbours has to spell out a settings lambda too.
  std::function<void(RunInput &)> settings = [](RunInput &) {};
  std::vector<NeighbourFile> neighbours = {};
};

// The three bytes are given whatever the kind, also for a directory or a FIFO.
NeighbourFile overlay(const std::string &name,
                      NeighbourFile::Kind kind = NeighbourFile::regular) {
  return NeighbourFile{kind, name, {'O', 'V', 'L'}};
}

// Entry 0 is empty whatever the size asked for, so table_of(0) still returns one entry. After it
// every seventh entry is empty and the rest cycle through 23 names and five numbers. Names come
// round again from entry 24 on: entries 1 and 24 are both F1, with the numbers 1 and 4. The
// shorter tables of 9, 12 and 20 entries therefore hold no name twice, while those of 30 and more
// do.
std::vector<SymbolEntry> table_of(size_t entries) {
  std::vector<SymbolEntry> table{fixture::empty_entry()};
  for (size_t i = 1; i < entries; ++i)
    table.push_back(i % 7 == 0
                        ? fixture::empty_entry()
                        : named("F" + std::to_string(i % 23), uint16_t(i % 5)));
  return table;
}

// The common base of the rows with overlays. It assigns the overlay names and the table outright,
// so a row that wants others must set them after this call.
void overlaid(fixture::Options &o, Kind kind) {
  o.kind = kind;
  if (kind == Kind::in_overlay)
    o.startup_paragraph = 0x1234; // past the overlay's base, as linked
  o.overlay_names = {"A.OVL", "B.OVL"};
  o.table = table_of(40);
}

// The second name is in lower case though the program lists B.OVL, so these rows also depend on
// how case is matched. This must stand above seeds: both are initialised at start-up in order of
// definition, and the rows copy it.
const std::vector<NeighbourFile> both_overlays = {overlay("A.OVL"),
                                                  overlay("b.ovl")};

// Besides naming the files, three of these names are looked up again: write_host_run_seeds picks
// plain, dos_too_old and missing_overlay by their text, so they have to be changed in both places.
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
       // Mode 7 is the PC's monochrome text mode.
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
       // The entry's ten bytes are terminal controls: the escape sequence that clears an ANSI
       // screen, then bell, carriage return, line feed, delete, the one-byte form of the sequence
       // opener (9Bh) and backspace. With the ANSI screen on, they would act on the terminal if
       // they were passed through as they are.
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
       // Comes after overlaid, which has just set A.OVL and B.OVL. The listed name ends in a dot,
       // while the file beside the program is plain B.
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
       // One paragraph more than in the empty_area row, which is otherwise the same, so the two
       // rows sit on neighbouring values.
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
       // Three ways for a name to point outside the program's folder: through the parent
       // directory, through a drive letter, and from the root with forward slashes.
       o.overlay_names = {"..\\OUT.OVL", "C:\\ETC\\PASSWD", "/etc/passwd"};
     }},
    {"names_list_odd",
     [](fixture::Options &o) {
       o.kind = Kind::behind_manager;
       // Taken as strings ended by a zero byte, these are an empty name, A, another empty name,
       // and B with a space before it.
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
       // Seven below the start, so the size worked out as end minus start would be negative, or
       // wrap to a huge unsigned number.
       o.symtab_end = 0x0049;
     },
     [](RunInput &r) { r.memory_kib = 4; }},
    {"entry0_not_empty",
     [](fixture::Options &o) {
       // Tables from table_of start with an empty entry; here a name stands in its place.
       o.table = {named("MAIN"), named("X")};
     }},
    {"invalid_entry",
     [](fixture::Options &o) {
       o.table = table_of(8);
       // The zero byte stands in the middle with a D after it, so a reader that stops at the zero
       // and one that looks at the whole field see different things.
       o.table.push_back(fixture::raw_entry({'A', 'B', 0, 'D'}));
     }},
    {"chain_past_end",
     [](fixture::Options &o) {
       // Whichever half is the segment, the address is past 1 MiB: FFFFh:FFF0h is 10FFE0h and
       // FFF0h:FFFFh is 10FEFFh.
       o.p1 = FarPtr{0xFFF0, 0xFFFF};
     }},
};

// Replaces a file that is already there, so a second run over the same folder renews the seeds. An
// empty vector gives an empty file and counts as success, as zero bytes asked for are zero bytes
// written.
bool write_file(const std::string &path, const std::vector<uint8_t> &bytes) {
  FILE *file = fopen(path.c_str(), "wb");
  if (!file)
    return false;
  const bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose stands first so that the file is closed after a short write too. Its result counts
  // because buffered bytes may reach the disk only here, and a full disk can show up no earlier.
  return fclose(file) == 0 && ok;
}

// Takes the string's own length, so zero bytes inside it are kept and no closing zero is added:
// "MZ" gives two bytes. Characters from 80h up keep their bit pattern even where char is signed.
std::vector<uint8_t> bytes_of_text(const std::string &text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

// The order matters: shape has to run before build, and settings comes last so that a row can
// change anything already in the input, target and neighbours included.
RunInput run_input_of(const Seed &seed) {
  fixture::Options options;
  seed.shape(options);
  RunInput input;
  input.target = fixture::build(options).bytes;
  input.neighbours = seed.neighbours;
  seed.settings(input);
  return input;
}

// The table's rows plus three inputs the fixture builder is not used for: a text starting with ZM,
// a file that ends right after its MZ mark, and a RunInput left at its defaults. The run, host and
// index seeds all start from this list, so a row added to seeds reaches all three folders.
std::vector<std::pair<std::string, RunInput>> run_inputs() {
  std::vector<std::pair<std::string, RunInput>> inputs;
  for (const Seed &seed : seeds)
    inputs.emplace_back(seed.name, run_input_of(seed));
  RunInput not_mz;
  not_mz.target = bytes_of_text("ZM not an executable");
  RunInput short_mz;
  short_mz.target = bytes_of_text("MZ");
  inputs.emplace_back("not_mz", not_mz);
  inputs.emplace_back("short_mz", short_mz);
  inputs.emplace_back("empty", RunInput{});
  return inputs;
}

// Stops at the first file that fails and leaves those already written. The other writers do the
// same.
bool write_run_seeds(const std::string &dir) {
  for (const auto &[name, input] : run_inputs())
    if (!write_file(dir + "/" + name, encode_run_input(input)))
      return false;
  return true;
}

// Every run input with the host's defaults, and a few of them under each
// of the host's choices.
bool write_host_run_seeds(const std::string &dir) {
  // Kept for both loops below, since each call to run_inputs builds every program anew.
  const std::vector<std::pair<std::string, RunInput>> inputs = run_inputs();
  for (const auto &[name, run] : inputs) {
    HostRunInput input;
    input.run = run;
    if (!write_file(dir + "/" + name, encode_host_run_input(input)))
      return false;
  }
  // Each choice edits a fresh HostRunInput, so nothing carries over from one to the next and a
  // field it does not name keeps its default.
  const struct {
    const char *name;
    std::function<void(HostRunInput &)> choose;
  } choices[] = {
      {"ansi_terminal", [](HostRunInput &h) { h.stdout_is_terminal = true; }},
      {"ansi_dumb",
       [](HostRunInput &h) {
         h.screen = HostRunInput::first;
         h.dumb_terminal = true;
       }},
      {"ansi_small_no_colour",
       [](HostRunInput &h) {
         h.screen = HostRunInput::first;
         h.small_terminal = h.no_colour = true;
       }},
      {"screen_off_sound_auto",
       [](HostRunInput &h) {
         h.screen = HostRunInput::third;
         h.sound = HostRunInput::first;
       }},
      {"wav_and_frames",
       [](HostRunInput &h) {
         h.sound = HostRunInput::third;
         h.dump = true;
       }},
      {"trace_unwritable", [](HostRunInput &h) { h.trace_unwritable = true; }},
      {"long_tail", [](HostRunInput &h) { h.long_tail = true; }},
  };
  // Seven choices over three runs give 21 files, named like ansi_dumb_plain.
  for (const auto &choice : choices)
    for (const char *run : {"plain", "dos_too_old", "missing_overlay"})
      for (const auto &[name, input] : inputs) {
        // The runs are found by name. A name that matches no input writes no file and is not
        // reported as a failure.
        if (name != run)
          continue;
        HostRunInput host;
        host.run = input;
        choice.choose(host);
        if (!write_file(dir + "/" + choice.name + "_" + name,
                        encode_host_run_input(host)))
          return false;
      }
  return true;
}

// Values of every setting: valid ones, ones just outside, and the drives,
// outputs and names of the tree that fuzz_settings runs over.
bool write_settings_seeds(const std::string &dir) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // Each row is a leading host byte and the settings in order. In the rows for drives C, D and Z
  // the byte holds the letter's place, counted from A as 0, above its two low bits: 3 << 2 is 12
  // for D and 25 << 2 is 100 for Z. The settings are pairs rather than a map, so the order is kept
  // and KVNX_DRIVE_D and KVNX_DRIVE_d can stand in one row. The name seeds hides the table of run
  // seeds inside this function.
  const std::vector<std::pair<uint8_t, Pairs>> seeds = {
      {0, {}},
      {1, {{"KVNX_SCREEN", "ansi"}}},
      {3, {{"KVNX_SCREEN", "ansi"}, {"KVNX_SOUND", "auto"}}},
      {0, {{"KVNX_DOS_VERSION", "2.05"}, {"KVNX_VIDEO_MODE", "7"}}},
      {0, {{"KVNX_DOS_VERSION", "2.00"}}},
      {0, {{"KVNX_DOS_VERSION", "3.3"}}},
      {0, {{"KVNX_VIDEO_MODE", "0000000255"}, {"KVNX_MEMORY", "600"}}},
      {0, {{"KVNX_VIDEO_MODE", "256"}}},
      {0, {{"KVNX_COUNTRY", "2- "}, {"KVNX_PASS_NS", "1000000"}}},
      {0, {{"KVNX_COUNTRY", "fail"}, {"KVNX_MEMORY", "0"}}},
      {0, {{"KVNX_COUNTRY", "0\t:"}}},
      {0, {{"KVNX_MEMORY", "1"}, {"KVNX_PASS_NS", "7"}}},
      {0, {{"KVNX_SOUND", "/out/s.WAV"}, {"KVNX_DUMP", "../out/f"}}},
      {0, {{"KVNX_SOUND", "x.mp3"}}},
      {0, {{"KVNX_TRACE", "/out/old"}, {"KVNX_DUMP", "/nowhere/f"}}},
      {0, {{"KVNX_TRACE", ""}}},
      {0, {{"KVNX_SCREEN", "off"}, {"KVNX_OTHER", "1"}}},
      {0, {{"KVNX_UNPACK", "on"}}},
      {0, {{"KVNX_UNPACK", "yes"}}},
      {3 << 2, {{"KVNX_DRIVE_D", "/data"}}},
      {3 << 2, {{"KVNX_DRIVE_D", "ln"}, {"KVNX_DRIVE_d", "/empty"}}},
      {3 << 2, {{"KVNX_DRIVE_D", "loop"}}},
      {3 << 2, {{"KVNX_DRIVE_D", "notes.txt"}}},
      {2 << 2, {{"KVNX_DRIVE_C", "/data/sub/.."}}},
      {25 << 2, {{"KVNX_DRIVE_Z", "../empty"}}},
      {0, {{"KVNX_DRIVE_Q", ""}}},
  };
  // The number in the file name is the row's place, so a row put in the middle renames those after
  // it, and a folder written earlier keeps files that no longer match their old rows.
  int index = 0;
  for (const auto &[host, settings] : seeds)
    if (!write_file(dir + "/settings" + std::to_string(index++),
                    encode_settings_input(host, settings)))
      return false;
  return true;
}

// The files hold the bare tail, with no length byte or settings ahead of it, because
// fuzz_command_line hands its input on whole as the tail. The first one is an empty file.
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
  // A DOS program segment prefix has 127 bytes for the tail after its length byte, the closing
  // carriage return included. These letters fill all of them and leave no room for the return.
  return write_file(dir + "/tail_long", std::vector<uint8_t>(127, 'A'));
}

// Small LZEXE 0.91 files with every step of the packed stream; the real
// packed programs of ../shared are read beside them by run_fuzzers.sh.
bool write_lzexe_seeds(const std::string &dir) {
  // Every copy is longer than its distance, so it reads bytes it has just written: after MZAB, 5
  // bytes from 2 back give ABABA. The output grows from 4 to 9, 18 and 58 bytes, and the distances
  // 2, 7 and 3 stay within what is there at the time. A distance past the start would make the
  // unpacker refuse the file.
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
  // Offset and segment, in ascending order of address: 1, 204h and 21002h. The gaps are 203h and
  // 20DFEh bytes, the second wider than a 64 KiB segment.
  file.relocation_steps =
      fixture::lzexe_relocation_steps({{1, 0}, {4, 0x20}, {2, 0x2100}});
  file.overlay = {'O', 'V', 'L'};
  // A stream of nothing but its end code, with the relocation steps and the overlay left at the
  // fixture's defaults.
  fixture::LzexeFile empty;
  fixture::LzexeStream ends;
  ends.end();
  empty.stream = ends.bytes();
  return write_file(dir + "/steps", fixture::lzexe_file(file)) &&
         write_file(dir + "/empty", fixture::lzexe_file(empty));
}

// ok decides the kind, the packer and whether there are repeats. The sizes and figures are filled
// in either way, so a failed report carries numbers as well and the output forms have to cope with
// both together.
ProgramReport program_report(const std::string &path, bool ok,
                             const std::string &message = "") {
  ProgramReport report;
  report.path = path;
  report.ok = ok;
  report.message = message;
  report.kind = ok ? "summer87" : "other";
  report.packer = ok ? "" : "lz91";
  report.load_size = 123456;
  report.entries = 440;
  report.figures = ReportFigures{12, 7040, 6848, 192, 192};
  Repeat repeat;
  // The length is given because the second byte is zero: without it the string would end after the
  // A, and the escape, delete and FFh bytes would be lost.
  repeat.name = std::string("A\0\x1b\x7f\xff", 5);
  repeat.count = 3;
  repeat.modules = {"MAIN", std::string("\x9b[2J", 4)};
  if (ok)
    report.repeats = {repeat, repeat};
  return report;
}

// Command lines, good and bad, and reports of odd names and messages.
bool write_report_seeds(const std::string &dir) {
  // Mixes options that work together with doubtful ones: control characters inside an option, two
  // output forms at once, option-like words after the -- that ends the options, and no arguments
  // at all.
  const std::vector<std::vector<std::string>> command_lines = {
      {"--json", "progs"},
      {"-s", "-j", "4", "a", "b"},
      {"--csv", "--jobs=16", "-", "x"},
      {"--csv", "-s", "x"},
      {"--bogus\x1b[2J", "x"},
      {"-j\n", "x"},
      {"--", "-s", "--json"},
      {"-h"},
      {"--version", "--json", "--csv"},
      {},
  };
  // Paths and messages that are awkward to quote or print. Among them are valid UTF-8 (the
  // accented e), bytes that are not UTF-8 (FFh, an encoded surrogate and a code point past
  // 10FFFFh), a valid but invisible control (C2h 9Bh), and the quote, comma and line ends that
  // JSON and CSV must escape. The order counts, because the files below take the reports from the
  // front.
  const std::vector<ProgramReport> reports = {
      program_report("progs/PLAIN.EXE", true),
      program_report("caf\xc3\xa9.EXE", true),
      program_report("q\"b\\s,\xff.EXE", false, "ERROR: Missing overlay: B."),
      program_report("two\nlines\x1b[2J.EXE", false,
                     "cannot open: \x1b]0;x\x07"),
      program_report("\xc2\x9b\xed\xa0\x80\xf4\x90\x80\x80", true),
      program_report(std::string("\0\r\n,\"", 5), false, "a\rb"),
  };
  int index = 0;
  for (const auto &args : command_lines)
    for (bool repeats : {false, true}) {
      ReportInput input;
      input.repeats = repeats;
      input.args = args;
      // Takes the first one to six reports, by the file's number: report0 has one, report5 all
      // six, report6 one again. Since index also alternates with repeats, files without repeats
      // get 1, 3 or 5 reports and files with them 2, 4 or 6. The index must not be advanced before
      // this line.
      input.programs.assign(reports.begin(),
                            reports.begin() + (index % reports.size()) + 1);
      if (!write_file(dir + "/report" + std::to_string(index++),
                      encode_report_input(input)))
        return false;
    }
  return true;
}

// Walks over tables of every shape the index meets, one after another in
// the same blocks or in blocks of their own, and every run input as a
// whole run.
bool write_index_seeds(const std::string &dir) {
  // Builds a table of two-byte names that repeat after distinct entries. distinct must not be 0
  // when there is more than one entry, as it is a divisor.
  auto table = [](size_t entries, size_t distinct, uint16_t fresh = 0) {
    std::vector<uint16_t> entries_of{0}; // the empty entry of a module start
    for (size_t i = 1; i < entries; ++i) {
      const size_t n = (i - 1) % distinct;
      // The high byte is one more than n's own, so the value is n + 100h and differs from the
      // empty entry 0: n = 0 gives 0100h and n = 299 gives 022Bh. With 200 distinct names, entry
      // 201 has n = 0 again and repeats entry 1.
      entries_of.push_back(uint16_t((n & 0xFF) | ((n >> 8) + 1) << 8));
    }
    entries_of[0] |= fresh;
    return entries_of;
  };
  // Each row is one file and each table in it one walk. The rows go from all names different to
  // one name throughout and a table of just the empty entry; the last two put tables of different
  // sizes and repetition behind one another.
  const std::vector<std::vector<std::vector<uint16_t>>> walks = {
      {table(512, 512)},
      {table(512, 200)},
      {table(512, 1)},
      {table(1, 1)},
      {table(600, 600), table(500, 7)},
      {table(300, 40), table(300, 300), table(200, 3)},
  };
  int index = 0;
  for (const auto &tables : walks)
    if (!write_file(dir + "/walks" + std::to_string(index++),
                    encode_index_walks(tables)))
      return false;
  for (const auto &[name, run] : run_inputs()) {
    // A leading 1 stands ahead of the encoded run, so these files are the fuzz_run seeds with one
    // byte before them, and the bytes of a fuzz_run seed cannot be copied here unchanged.
    std::vector<uint8_t> bytes{1};
    const std::vector<uint8_t> input = encode_run_input(run);
    bytes.insert(bytes.end(), input.begin(), input.end());
    if (!write_file(dir + "/run_" + name, bytes))
      return false;
  }
  return true;
}

// SEEDS_DIR/<target>, made where missing.
std::string folder(const std::string &seeds, const char *target) {
  // The results of mkdir are passed over, since on a second run, and for seeds itself after the
  // first target, the folder is already there. A folder that really could not be made shows when
  // the first file in it fails to open. Only these two levels are made, so the parent of SEEDS_DIR
  // must exist.
  const std::string dir = seeds + "/" + target;
  mkdir(seeds.c_str(), 0755);
  mkdir(dir.c_str(), 0755);
  return dir;
}

} // namespace

// Returns 2 for a wrong number of arguments, 1 when a seed could not be written and 0 when all are
// there.
int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: kvnx_fuzz_seeds SEEDS_DIR\n");
    return 2;
  }
  const std::string seeds = argv[1];
  // The folder names are those of the fuzz targets. The chain stops at the first writer that
  // fails, so the folders after it are not made in that run.
  if (!write_run_seeds(folder(seeds, "fuzz_run")) ||
      !write_tail_seeds(folder(seeds, "fuzz_command_line")) ||
      !write_host_run_seeds(folder(seeds, "fuzz_host_run")) ||
      !write_settings_seeds(folder(seeds, "fuzz_settings")) ||
      !write_lzexe_seeds(folder(seeds, "fuzz_lzexe")) ||
      !write_report_seeds(folder(seeds, "fuzz_report")) ||
      !write_index_seeds(folder(seeds, "fuzz_unique_index"))) {
    fprintf(stderr, "kvnx_fuzz_seeds: cannot write the seeds\n");
    return 1;
  }
  return 0;
}
