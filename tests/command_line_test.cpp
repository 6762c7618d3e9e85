// The command line, one table of cases: how the tail splits into strings,
// what the input name and the switch become, and which message the run
// ends with.
#include <gtest/gtest.h>

#include "program/ground/run_state.h"
#include "program/run/arguments.h"
#include "program/run/command_line.h"
#include "program/run/main_sequence.h"
#include "tests/support/pc_run.h"
#include "tests/support/screen_expect.h"

namespace {

// Checks each command line twice. First the parsing steps run one by one in a rig, and the
// strings, the stored path and the flags they leave in the shared state are compared with the
// case. Then the whole program runs from a fresh setup with the same arguments, and its exit code
// and screen cells are compared. No case expects the target to open, so even a well-formed command
// line ends with an error message.
enum class Ending { help, open_fails, illegal, syntax };

// For a refused name, path holds only the characters expected to stay stored, as "PAY" for "pay*",
// and not a complete name.
struct Case {
  std::string name;
  std::vector<std::string> args;    // host arguments, joined by blanks
  std::vector<std::string> strings; // arguments 1 on
  std::string path;                 // in_spec.path
  uint16_t bad_filespec, syntax_error, preserve_date;
  Ending ending;
  // Needed where an accepted path is wider than the 23 cells; a refused name is expected to show
  // as blanks without it.
  std::string panel_name = ""; // InFile and OutFile cells; default: path
};

// GoogleTest finds this through the argument's namespace, so it has to stay in the same one as
// Case.
void PrintTo(const Case &c, std::ostream *out) { *out << c.name; }

std::string message_of(Ending ending) {
  switch (ending) {
  case Ending::open_fails:
    return "ERROR: Unable to open target file.";
  case Ending::illegal:
    return "ERROR: Illegal character(s) in Filespec.";
  case Ending::syntax:
    return "ERROR: Syntax error on command line.";
  default:
    return "";
  }
}

// With ".EXE" added this makes 33 characters, the longest path accepted below; one more character
// is refused.
const std::string long29 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012"; // 29 characters

// The three numbers are bad_filespec, syntax_error and preserve_date. When name and switch are
// both bad, both flags are set but the filespec message wins. The table has to stay below long29,
// because objects of one file are initialised in the order of their definition.
const std::vector<Case> cases = {
    {"blanks and tabs only", {"  ", "\t "}, {}, "", 0, 0, 0, Ending::help},
    {"lower case gets .EXE",
     {"payroll"},
     {"payroll"},
     "PAYROLL.EXE",
     0,
     0,
     0,
     Ending::open_fails},
    {"name with extension",
     {"Pay.Ovl", "/d"},
     {"Pay.Ovl", "/d"},
     "PAY.OVL",
     0,
     0,
     1,
     Ending::open_fails},
    {"full stop in the directory",
     {"..\\sub\\app"},
     {"..\\sub\\app"},
     "..\\SUB\\APP",
     0,
     0,
     0,
     Ending::open_fails},
    {"drive and punctuation",
     {"c:x_!#$%&'(){}@-"},
     {"c:x_!#$%&'(){}@-"},
     "C:X_!#$%&'(){}@-.EXE",
     0,
     0,
     0,
     Ending::open_fails},
    {"switch /D",
     {"a", "/D"},
     {"a", "/D"},
     "A.EXE",
     0,
     0,
     1,
     Ending::open_fails},
    {"switch -d",
     {"a", "-d"},
     {"a", "-d"},
     "A.EXE",
     0,
     0,
     1,
     Ending::open_fails},
    {"switch //d",
     {"a", "//d"},
     {"a", "//d"},
     "A.EXE",
     0,
     0,
     1,
     Ending::open_fails},
    {"switch /-d",
     {"a", "/-d"},
     {"a", "/-d"},
     "A.EXE",
     0,
     0,
     1,
     Ending::open_fails},
    {"bare d", {"a", "d"}, {"a", "d"}, "A.EXE", 0, 0, 1, Ending::open_fails},
    {"switch with more letters",
     {"a", "/dx"},
     {"a", "/dx"},
     "A.EXE",
     0,
     1,
     0,
     Ending::syntax},
    {"lone solidus", {"a", "/"}, {"a", "/"}, "A.EXE", 0, 1, 0, Ending::syntax},
    {"second file name",
     {"a", "b"},
     {"a", "b"},
     "A.EXE",
     0,
     1,
     0,
     Ending::syntax},
    {"too many arguments",
     {"a", "/d", "x"},
     {"a", "/d", "x"},
     "A.EXE",
     0,
     1,
     0,
     Ending::syntax},
    {"tab between arguments",
     {"a\t/d"},
     {"a", "/d"},
     "A.EXE",
     0,
     0,
     1,
     Ending::open_fails},
    {"switch alone is a bad name",
     {"/d"},
     {"/d"},
     "",
     1,
     0,
     0,
     Ending::illegal},
    {"wildcard keeps what came before",
     {"pay*"},
     {"pay*"},
     "PAY",
     1,
     0,
     0,
     Ending::illegal,
     ""},
    {"bad name and bad switch",
     {"a?", "/x"},
     {"a?", "/x"},
     "A",
     1,
     1,
     0,
     Ending::illegal,
     ""},
    {"tilde cuts the name",
     {"pay~roll"},
     {"pay", "roll"},
     "PAY.EXE",
     0,
     1,
     0,
     Ending::syntax},
    {"byte above 7Fh cuts the name",
     {"pay\xE9rol"},
     {"pay", "rol"},
     "PAY.EXE",
     0,
     1,
     0,
     Ending::syntax},
    {"leading comma", {","}, {""}, ".EXE", 0, 0, 0, Ending::open_fails},
    {"name, comma, d",
     {"a,d"},
     {"a", "d"},
     "A.EXE",
     0,
     0,
     1,
     Ending::open_fails},
    {"name, blank, comma, d",
     {"a", ",d"},
     {"a", "", "d"},
     "A.EXE",
     0,
     1,
     0,
     Ending::syntax},
    {"29 characters and .EXE fit",
     {long29},
     {long29},
     long29 + ".EXE",
     0,
     0,
     0,
     Ending::open_fails,
     "..." + (long29 + ".EXE").substr(14)},
    {"30 characters and .EXE do not",
     {long29 + "3"},
     {long29 + "3"},
     "",
     1,
     0,
     0,
     Ending::illegal,
     ""},
    {"33 characters with a full stop",
     {long29 + ".ABC"},
     {long29 + ".ABC"},
     long29 + ".ABC",
     0,
     0,
     0,
     Ending::open_fails,
     "..." + (long29 + ".ABC").substr(14)},
    {"34 characters",
     {long29 + ".ABCD"},
     {long29 + ".ABCD"},
     "",
     1,
     0,
     0,
     Ending::illegal,
     ""},
    {"22 characters fill the field",
     {"ABCDEFGHIJKLMNOPQR"},
     {"ABCDEFGHIJKLMNOPQR"},
     "ABCDEFGHIJKLMNOPQR.EXE",
     0,
     0,
     0,
     Ending::open_fails},
};

class CommandLine : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLine, FieldsFlagsAndMessage) {
  const Case &c = GetParam();
  PcRig rig(quiet_setup(c.args));
  std::vector<std::string> strings;
  rig.call([&] {
    start_up();
    build_arguments();
    strings = argument_strings();
    // The count includes argument 0, so one typed argument gives 2. A third typed argument still
    // goes through take_switch, which has to report the syntax error.
    if (state.arg_count >= 2)
      take_input_file();
    if (state.arg_count >= 3)
      take_switch();
  });
  EXPECT_EQ(strings, c.strings);
  // After a refusal only the expected beginning is compared: three characters for "pay*".
  const std::string path = state.in_spec.path;
  // The characters before a refused one stay stored; the rest is refused.
  EXPECT_EQ(path.substr(0, c.bad_filespec ? c.path.size() : path.size()),
            c.path);
  // The length is only checked for an accepted name.
  if (!c.bad_filespec) {
    EXPECT_EQ(state.in_spec.length, c.path.size());
  }
  EXPECT_EQ(state.bad_filespec, c.bad_filespec);
  EXPECT_EQ(state.syntax_error, c.syntax_error);
  EXPECT_EQ(state.preserve_date, c.preserve_date);

  const PcRun run = run_program(quiet_setup(c.args));
  // The help screen is recognised by the double-line corner in column 0 of row 1, and has neither
  // message nor panel to check.
  if (c.ending == Ending::help) {
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.char_at(0, 1), 0xC9);
    return;
  }
  EXPECT_EQ(run.exit_code, 255);
  const std::string message = message_of(c.ending);
  EXPECT_EQ(cells_text(run.screen, 17, 17, int(message.size())), message);
  // A refused name must not reach the panel, although part of it stays in in_spec.path.
  std::string shown = c.bad_filespec ? "" : c.path;
  if (!c.panel_name.empty())
    shown = c.panel_name;
  // The text may have at most 23 characters, or the unsigned subtraction wraps round. The
  // 33-character paths therefore bring a panel_name: "..." and their last 19 characters make 22,
  // and one blank fills the field.
  shown += std::string(23 - shown.size(), ' ');
  EXPECT_EQ(cells_text(run.screen, 41, 7, 23), shown);
  EXPECT_EQ(cells_text(run.screen, 41, 11, 23), shown);
  // The field covers columns 41 to 63, so a name written too wide would overwrite column 64.
  EXPECT_EQ(run.char_at(64, 7), 0xB3); // the border stays
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandLine, ::testing::ValuesIn(cases),
                         [](const auto &info) {
                           // The index keeps the names unique: "switch //d" and "switch /-d" both
                           // turn into "switch___d", and only the 7 and 8 in front tell them
                           // apart.
                           std::string name = std::to_string(info.index) + "_";
                           // GoogleTest takes only letters, digits and underscores here. The cast
                           // keeps a negative char from std::isalnum, where it would be undefined.
                           for (char c : info.param.name)
                             name += std::isalnum(uint8_t(c)) ? c : '_';
                           return name;
                         });

} // namespace
