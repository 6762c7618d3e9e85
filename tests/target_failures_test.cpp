// The failures of target reading and of the symbol walk: each condition
// ends the run with its message and return code 255, and the panel keeps
// what was filled in before it.
#include <gtest/gtest.h>

#include <functional>

#include "program/run/main_sequence.h"
#include "tests/support/case_names.h"
#include "tests/support/target_failing_pc.h"
#include "tests/support/target_run.h"

namespace {

using fixture::Kind;
using fixture::named;

struct FailureCase {
  const char *condition;
  // Called on options that already hold a good table with MAIN and INKEY, so a row changes just
  // the part that is to fail. A row about the table has to replace or clear it.
  std::function<void(fixture::Options &)> shape;
  std::map<std::string, std::string> env;
  const char *message;
  // What the panel shows at that moment: the table size fields and the
  // bottom lines of the two windows.
  const char *infile_size;
  // "" means the field was still blank, "0" that it had been filled in. The input size appears
  // before the table is read and this one after it: a table cut short gives "160" and "", a
  // refused entry 0 gives "32" and "0".
  const char *outfile_size;
  const char *module;
  const char *symbol;
  bool cut_file = false;
};

// The count includes the empty entry 0, so table_of(10) holds that one and F1 to F9: 10 x 16 = 160
// bytes, the size its row expects. Even table_of(0) returns entry 0, which is why the empty table
// is made with clear().
std::vector<SymbolEntry> table_of(size_t entries) {
  std::vector<SymbolEntry> table{fixture::empty_entry()};
  for (size_t i = 1; i < entries; ++i)
    table.push_back(named("F" + std::to_string(i), uint16_t(i)));
  return table;
}

const char *const no_memory = "ERROR: Inadequate memory to run KVNXDEMO.";
const char *const read_target = "ERROR: Unable to read target file.";
const char *const invalid_target =
    "ERROR: Invalid Target or unknown Overlay Mgr.";
const char *const invalid_symbol = "ERROR: Invalid Symbol encountered.";

const FailureCase failure_cases[] = {
    {"header larger than the file",
     [](fixture::Options &o) { o.truncate_to = 0x1F0; },
     {},
     read_target,
     "",
     "",
     "",
     ""},
    {"memory for the whole header refused",
     [](fixture::Options &o) { o.header_paragraphs = 0x0040; },
     {{"KVNX_MEMORY", "1"}},
     no_memory,
     "",
     "",
     "",
     ""},
    {"initial_cs below the manager's data paragraph",
     [](fixture::Options &o) {
       o.kind = Kind::behind_manager;
       // The manager's data area runs from this paragraph up to initial_cs, here 0x0100. On 16
       // bits 0x0100 - 0x0101 is 0xFFFF paragraphs, more than DOS can give, hence the memory
       // message and not one about the target.
       o.manager_data_paragraph = 0x0101;
     },
     {},
     no_memory,
     "",
     "",
     "",
     ""},
    {"memory for the manager data area refused",
     [](fixture::Options &o) {
       o.kind = Kind::behind_manager;
       // At 16 bytes a descriptor these add 640 bytes to the area. The header keeps its usual size
       // so that it still fits; if it did not, the run would stop at that earlier request with the
       // same message.
       o.ordinary_descriptors = 40;
     },
     {{"KVNX_MEMORY", "1"}},
     no_memory,
     "",
     "",
     "",
     ""},
    {"no terminal descriptor among the records delivered",
     [](fixture::Options &o) {
       o.kind = Kind::behind_manager;
       // Without its marker the last descriptor cannot be told from the others, so the search has
       // to stop at the end of the bytes delivered.
       o.terminal_marker = false;
     },
     {},
     read_target,
     "",
     "",
     "",
     ""},
    {"manager's data paragraph equal to initial_cs: an empty area",
     [](fixture::Options &o) {
       o.kind = Kind::behind_manager;
       // 0x0100 - 0x0100 leaves no paragraphs. Asking for and reading nothing is no error in
       // itself, so the run ends a step later, for want of a terminal descriptor, with the same
       // message as the row above.
       o.manager_data_paragraph = 0x0100;
     },
     {},
     read_target,
     "",
     "",
     "",
     ""},
    {"missing overlay file",
     [](fixture::Options &o) {
       o.kind = Kind::behind_manager;
       o.overlay_names = {"GONE.OVL"};
     },
     {},
     "ERROR: Missing overlay: GONE.OVL",
     "",
     "",
     "",
     ""},
    {"start-up code at neither place",
     [](fixture::Options &o) {
       o.kind = Kind::in_overlay;
       // Puts the first place past the end of the file: (1234h + 20h) x 16 is already 75,072. The
       // second place lies inside it, so the signature has to be left out as well, or the code
       // would be found there.
       o.startup_paragraph = 0x1234;
       o.startup_signature = false;
     },
     {},
     invalid_target,
     "",
     "",
     "",
     ""},
    {"memory for the symbol tables refused",
     [](fixture::Options &o) { o.table = table_of(100); },
     {{"KVNX_MEMORY", "1"}},
     no_memory,
     "",
     "",
     "",
     ""},
    {"table past the end of the file",
     [](fixture::Options &o) { o.table = table_of(10); },
     {},
     read_target,
     "160",
     "",
     "",
     "",
     true},
    {"empty table",
     [](fixture::Options &o) { o.table.clear(); },
     {},
     invalid_target,
     "0",
     "0",
     "",
     ""},
    {"entry 0 not empty",
     [](fixture::Options &o) {
       o.table = {named("MAIN"), named("X")};
     },
     {},
     invalid_symbol,
     "32",
     "0",
     "",
     ""},
    {"invalid entry after names already scrolled",
     [](fixture::Options &o) {
       // An empty entry heads each module, so the table has 3 + 2 entries x 16 = 80 bytes. BAD
       // NAME reaches the module window before it is refused, and the bottom line of the symbol
       // window is blank although INKEY stands earlier in the table.
       o.table = fixture::modules_table(
           {{named("MAIN"), named("INKEY")}, {named("BAD NAME")}});
     },
     {},
     invalid_symbol,
     "80",
     "0",
     "BAD NAME",
     ""},
};

class TargetFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(TargetFailures, EndsWithItsMessageAndKeepsThePanel) {
  const FailureCase &c = GetParam();
  fixture::Options options;
  options.table = fixture::modules_table({{named("MAIN"), named("INKEY")}});
  c.shape(options);
  if (c.cut_file)
    options.cut_bytes = 8;
  const PcRun run = run_fixture(options, c.env);
  EXPECT_EQ(run.exit_code, 255);
  EXPECT_EQ(message_line(run), c.message);
  // The stamp is there in every row because the file date is asked for before the whole header is
  // read, the earliest step that fails here.
  EXPECT_EQ(field_at(run, 44, 15, 17), "3/25/90 12:00p");
  EXPECT_NE(load_size_shown(run), "");
  EXPECT_EQ(infile_table_size(run), c.infile_size);
  EXPECT_EQ(outfile_table_size(run), c.outfile_size);
  EXPECT_EQ(last_module(run), c.module);
  EXPECT_EQ(last_symbol(run), c.symbol);
  // The error tone only: no thanks line.
  EXPECT_EQ(field_at(run, 16, 18, 46), "");
}

INSTANTIATE_TEST_SUITE_P(EachCondition, TargetFailures,
                         ::testing::ValuesIn(failure_cases),
                         [](const auto &info) {
                           return case_name(info.param.condition);
                         });

TEST(TargetFailures, TargetThatCannotBeOpened) {
  PcSetup setup = program_setup({});
  setup.args = {"NOSUCH"};
  const PcRun run = run_program(std::move(setup));
  EXPECT_EQ(run.exit_code, 255);
  EXPECT_EQ(message_line(run), "ERROR: Unable to open target file.");
  EXPECT_EQ(field_at(run, 44, 15, 17), "");
}

// These 13 bytes are fewer than the 22h asked for in the header read. The message is still the one
// for an invalid target, so a short header read does not count as a read error.
TEST(TargetFailures, FileThatIsNoExecutableShowsItsStampAndLoadSize) {
  const PcRun run = run_program(program_setup(bytes_of("ZM not an exe")));
  EXPECT_EQ(run.exit_code, 255);
  EXPECT_EQ(message_line(run), invalid_target);
  EXPECT_EQ(field_at(run, 44, 15, 17), "3/25/90 12:00p");
  EXPECT_NE(load_size_shown(run), "");
}

// With no header bytes the size is worked out from zeros: 0 pages x 512, less a header of 0, plus
// 0 extra paragraphs.
TEST(TargetFailures, EmptyFileShowsLoadSizeZero) {
  const PcRun run = run_program(program_setup({}));
  EXPECT_EQ(message_line(run), invalid_target);
  EXPECT_EQ(load_size_shown(run), "0");
}

// DOS refusing one memory request, seek, read, the file date or an
// overlay's close, where the harness alone cannot pick that one call. Each
// row names the call refused, so that a shift in the order of the calls
// shows here.
struct RefusedCall {
  const char *step;
  Kind kind;
  DosCall call;
  // Counted from 1 among calls of the same kind, not among all calls: the first seek and the first
  // read are both number 1.
  int nth;
  const char *refused;
  const char *message;
  const char *infile_size; // shown only once the table is being loaded
};

const char *const set_pointer = "ERROR: Unable to set file pointer.";

// A plain target is read by seeks to the header, entry code, probe, P1, P2, bounds and table,
// numbers 1 to 7. Each is followed by a read numbered one higher, as the first read of 22h bytes
// has no seek before it. Behind the manager, the data area and the start-up code add two seeks
// before the probe, so the table is seek 9 and the prefix units are seek 10 and read 11.
const RefusedCall refused_calls[] = {
    {"date and time", Kind::plain, DosCall::filetime, 1, "filetime",
     read_target, ""},
    {"header read", Kind::plain, DosCall::read, 1, "read 0022", read_target,
     ""},
    {"whole header seek", Kind::plain, DosCall::seek, 1, "seek 00000000",
     set_pointer, ""},
    {"whole header read", Kind::plain, DosCall::read, 2, "read 0200",
     read_target, ""},
    {"entry code seek", Kind::plain, DosCall::seek, 2, "seek 00000300",
     set_pointer, ""},
    {"entry code read", Kind::plain, DosCall::read, 3, "read 00B0", read_target,
     ""},
    {"probe seek", Kind::plain, DosCall::seek, 3, "seek 00000580", set_pointer,
     ""},
    {"probe read", Kind::plain, DosCall::read, 4, "read 0008", read_target, ""},
    {"P2 seek", Kind::plain, DosCall::seek, 5, "seek 0000061C", set_pointer,
     ""},
    {"bounds read", Kind::plain, DosCall::read, 7, "read 0008", read_target,
     ""},
    // Memory goes to the arguments, the whole header, the UniqueTable and
    // then the table.
    {"memory for the table itself", Kind::plain, DosCall::alloc, 4,
     "alloc 0003", no_memory, ""},
    {"table seek", Kind::plain, DosCall::seek, 7, "seek 00000700", set_pointer,
     "48"},
    {"table read", Kind::plain, DosCall::read, 8, "read 0030", read_target,
     "48"},
    {"manager data area seek", Kind::behind_manager, DosCall::seek, 3,
     "seek 000011B8", set_pointer, ""},
    {"manager data area read", Kind::behind_manager, DosCall::read, 4,
     "read 0050", read_target, ""},
    {"overlay file close", Kind::behind_manager, DosCall::close, 1,
     "close 0006", "ERROR: Missing overlay: A.OVL", ""},
    {"start-up code seek behind the manager", Kind::behind_manager,
     DosCall::seek, 4, "seek 00002210", set_pointer, ""},
    {"start-up code read behind the manager", Kind::behind_manager,
     DosCall::read, 5, "read 0100", read_target, ""},
    // The manager data area comes between the header and the tables.
    {"memory for the prefix block", Kind::behind_manager, DosCall::alloc, 6,
     "alloc 0003", no_memory, "48"},
    {"prefix units seek", Kind::behind_manager, DosCall::seek, 10,
     "seek 00002610", set_pointer, "48"},
    {"prefix units read", Kind::behind_manager, DosCall::read, 11, "read 0030",
     read_target, "48"},
    {"start-up code seek in the overlay area", Kind::in_overlay, DosCall::seek,
     5, "seek 0000A380", set_pointer, ""},
    {"start-up code read in the overlay area", Kind::in_overlay, DosCall::read,
     6, "read 0100", read_target, ""},
};

class RefusedDosCalls : public ::testing::TestWithParam<RefusedCall> {};

TEST_P(RefusedDosCalls, EndTheRunWithTheirMessage) {
  const RefusedCall &c = GetParam();
  fixture::Options options;
  options.kind = c.kind;
  options.table = fixture::modules_table({{named("MAIN"), named("INKEY")}});
  options.overlay_names = {"A.OVL"};
  // Sends the first search past the end of the file, so that the run goes on to the overlay area,
  // where these rows refuse a call.
  if (c.kind == Kind::in_overlay)
    options.startup_paragraph = 0x1234;
  PcSetup setup = program_setup(fixture::build(options).bytes);
  // The overlay is present, so a "Missing overlay" message can come from the refused close alone.
  setup.files.add("/work/A.OVL", "overlay");
  PcRig rig(std::move(setup));
  FailingPc failing(rig.pc(), c.call, c.nth);
  EXPECT_EQ(rig.call([&] { korvanex_main(failing); }), 255);
  // Several steps share one message, so the message alone would not show that the intended call
  // was the one refused.
  EXPECT_EQ(failing.refused(), c.refused);
  const PcRun run = rig.outcome();
  EXPECT_EQ(message_line(run), c.message);
  EXPECT_EQ(infile_table_size(run), c.infile_size);
  EXPECT_EQ(field_at(run, 16, 18, 46), ""); // no thanks line
}

INSTANTIATE_TEST_SUITE_P(EachCall, RefusedDosCalls,
                         ::testing::ValuesIn(refused_calls),
                         [](const auto &info) {
                           return case_name(info.param.step);
                         });

} // namespace
