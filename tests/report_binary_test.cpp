// The built kvnx-report end to end: each output form read back by a real
// parser, the exit codes, output that cannot be written, a reader that
// leaves early, the order whatever the workers, large and hostile trees,
// and nothing written or re-dated.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "platform/host/version.h"
#include "tests/fixtures/lzexe_fixture.h"
#include "tests/support/case_names.h"
#include "tests/support/file_contents.h"
#include "tests/support/pc_setup.h"
#include "tests/support/report_cases.h"
#include "tests/support/shell_run.h"
#include "tests/support/target_run.h"

namespace {

namespace fs = std::filesystem;

// The code stays -1 when the shell itself did not exit normally, so it equals no expected exit
// code. A test that passes its own redirect looks at the code and the error text only, since
// standard output then went elsewhere.
struct ReportRun {
  int code = -1;
  std::string out;
  std::string err;
};

// Runs `kvnx-report ARGS` in `dir` with a clean environment; `redirect`
// replaces the standard output file when given, `input` is standard input.
ReportRun run_report(const std::string &dir, const std::string &args,
                     const std::string &redirect = "",
                     const std::string &env = "",
                     const std::string &input = "/dev/null") {
  // The captured output goes to a temporary tree of its own, apart from `dir`, so these files
  // never turn up among those the report walks or that snapshot() compares.
  TempTree outputs;
  const std::string out = outputs.path("out"), err = outputs.path("err");
  // The outer shell expands PATH before `env -i` empties the environment. `env` stands right
  // before the binary, so it may hold NAME=value words or a command that starts the binary, as
  // unprivileged() gives. A relative `redirect` or `input` is taken from `dir`, since the cd comes
  // first.
  const std::string command = "cd '" + dir + "' && env -i PATH=\"$PATH\" " +
                              env + " " + KVNX_REPORT_BINARY + " " + args +
                              " " + (redirect.empty() ? ">" + out : redirect) +
                              " 2>" + err + " <" + input;
  const int status = std::system(command.c_str());
  return ReportRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1, file_text(out),
                   file_text(err)};
}

// Runs a python3 script on a file; its standard output as lines.
std::vector<std::string> python_lines(const std::string &script,
                                      const std::string &input) {
  // The script and its input are written to files, so odd bytes and quotes in either need no shell
  // quoting. The script finds the input as sys.argv[1].
  TempTree dir;
  dir.write("script.py", script);
  dir.write("input", input);
  const std::string command = "python3 " + dir.path("script.py") + " " +
                              dir.path("input") + " >" + dir.path("lines");
  // EXPECT, because an ASSERT cannot stand in a function that returns a value. A script that
  // raises an exception exits non-zero and is printed with the failure.
  EXPECT_EQ(std::system(command.c_str()), 0) << script;
  return lines_of(file_text(dir.path("lines")));
}

// A Python list spliced into both json_reader() and csv_reader(), so that the two forms print the
// same fields in the same order. panel_lines() builds its "ok" lines in this order too: a key
// added or moved here has to be added or moved there.
const char *const figure_keys =
    "['load_size', 'entries', 'duplicates', 'table_bytes', "
    "'packed_table_bytes', 'exe_bytes_saved', 'memory_bytes_saved', "
    "'overlaid', 'startup_code', 'startup_revision']";

// The script prints one line for each program, joined with '|', then the total and the sorted
// reasons. The lower() turns Python's True and False into the "true" and "false" that the CSV has
// and panel_lines() expects.
std::string json_reader() {
  return std::string("import json, sys\n"
                     "doc = json.load(open(sys.argv[1], encoding='utf-8'))\n"
                     "for p in doc['programs']:\n"
                     "    if p['status'] == 'ok':\n"
                     "        values = [str(p[k]).lower() for k in ") +
         figure_keys +
         "]\n"
         "    else:\n"
         "        values = [p['reason'], p['message']]\n"
         "    print('|'.join([p['path'], p['status']] + values))\n"
         "t = doc['total']\n"
         "print('|'.join(['total'] + [str(t[k]) for k in ['programs', 'ok', "
         "'errors', 'entries', 'duplicates', 'table_bytes', "
         "'packed_table_bytes', 'exe_bytes_saved', 'memory_bytes_saved']]))\n"
         "print(sorted(t['reasons'].items()))\n";
}

// DictReader finds the fields by the header's names, so the order of the columns does not matter
// here. Opening with newline='' leaves line ends inside quoted fields to the csv module. The
// values are strings already and need no conversion.
std::string csv_reader() {
  return std::string("import csv, sys\n"
                     "rows = csv.DictReader(open(sys.argv[1], newline='', "
                     "encoding='utf-8'))\n"
                     "for p in rows:\n"
                     "    if p['status'] == 'ok':\n"
                     "        values = [p[k] for k in ") +
         figure_keys +
         "]\n"
         "    else:\n"
         "        values = [p['reason'], p['message']]\n"
         "    print('|'.join([p['path'], p['status']] + values))\n";
}

// One column of a CSV without quoted fields, by its header's name.
std::vector<std::string> csv_column(const std::string &csv,
                                    const std::string &name) {
  // std::getline gives no field after a final comma: "a,b," yields two fields, not three. A row
  // that ends in an empty field is therefore one shorter than the header, which matters only to a
  // caller that asks for the last column.
  std::vector<std::vector<std::string>> rows;
  for (const std::string &line : lines_of(csv)) {
    rows.emplace_back();
    std::istringstream fields(line);
    for (std::string field; std::getline(fields, field, ',');)
      rows.back().push_back(field);
  }
  std::vector<std::string> column;
  // Output without even a header gives an empty column, because rows[0] below needs at least one
  // row.
  if (rows.empty())
    return column;
  // A name that the header lacks leaves `at` at the end, and the checked at() below then throws
  // for a row no longer than the header instead of reading past it.
  const auto at = std::find(rows[0].begin(), rows[0].end(), name);
  for (size_t i = 1; i < rows.size(); ++i)
    column.push_back(rows[i].at(size_t(at - rows[0].begin())));
  return column;
}

// The words of the report's startup_code. Every kind other than the two named, the plain one
// included, is "entry_point".
std::string place_name(fixture::Kind kind) {
  return kind == fixture::Kind::behind_manager ? "behind_manager"
         : kind == fixture::Kind::in_overlay   ? "overlay_area"
                                               : "entry_point";
}

// The reason word of each case that ends in an error.
std::string case_reason(const std::string &description) {
  // Keyed by the description that report_cases() gives, so renaming a case there needs the same
  // change here. Several descriptions share a word, and their counts then add up under it. An
  // unlisted failing case yields "(none)", which shows up as a difference in the compared lines.
  static const std::map<std::string, std::string> reasons = {
      {"missing overlay", "missing_overlay"},
      {"no Clipper program", "not_summer87"},
      {"invalid symbol", "invalid_symbol"},
      {"table cut short", "truncated"},
      {"empty table", "not_summer87"},
      {"not an executable", "not_mz"},
      {"empty file", "not_mz"}};
  const auto found = reasons.find(description);
  return found == reasons.end() ? "(none)" : found->second;
}

// What the panel shows for each case, in the report's words.
struct Expected {
  // The lines are sorted, one for each case, so ok + errors equals their number and the counts in
  // `reasons` add up to errors. The entries and duplicates are summed over the analysed programs
  // only.
  std::vector<std::string> lines;
  uint64_t ok = 0, errors = 0, entries = 0, duplicates = 0;
  std::map<std::string, int> reasons;
};

// Runs each case with run_program() in the test and reads the figures off its screen, so the
// report is measured against the panel and not against itself. `dir` has to be the PATH later
// given to the report, since each expected path begins with it.
Expected panel_lines(const std::string &dir) {
  Expected expected;
  for (const ReportCase &c : report_cases()) {
    // Each case gets a fresh setup. The overlays are put beside the program in /work with no bytes
    // in them, so a case that lists them differs from one that lacks them by their presence alone.
    PcSetup setup = program_setup(case_bytes(c));
    for (const std::string &overlay : c.overlays)
      setup.files.add("/work/" + overlay, std::vector<uint8_t>{});
    const PcRun run = run_program(std::move(setup));
    const std::string path = dir + "/" + case_name(c.description) + "/PROG.EXE";
    // A non-zero exit is an error row: path, reason word and the program's own message. It adds
    // nothing to the entries and duplicates.
    if (run.exit_code != 0) {
      expected.lines.push_back(path + "|error|" + case_reason(c.description) +
                               "|" + message_line(run));
      ++expected.errors;
      ++expected.reasons[case_reason(c.description)];
      continue;
    }
    const std::vector<std::string> f = report_figures(run);
    // The number of entries is cut out by position, six characters from offset 21 of this field,
    // and then trimmed. A change in the panel's layout has to be followed here, or another piece
    // of text is taken for the number.
    const std::string stats = field_at(run, 16, 17, 46);
    const std::string entries = trimmed(stats.substr(21, 6));
    // f[0] to f[4] fill the places from 'duplicates' to 'memory_bytes_saved' in figure_keys, so
    // report_figures() has to keep that order.
    expected.lines.push_back(
        path + "|ok|" + load_size_shown(run) + "|" + entries + "|" + f[0] +
        "|" + f[1] + "|" + f[2] + "|" + f[3] + "|" + f[4] + "|" +
        (c.options.kind == fixture::Kind::plain ? "false" : "true") + "|" +
        place_name(c.options.kind) + "|" +
        (c.options.later_revision ? "later" : "earlier"));
    ++expected.ok;
    // stoul throws on text without digits, so a panel read at the wrong place fails the test here
    // instead of adding a zero.
    expected.entries += std::stoul(entries);
    expected.duplicates += std::stoul(f[0]);
  }
  // The walk takes a directory's names in sorted order.
  std::sort(expected.lines.begin(), expected.lines.end());
  return expected;
}

// Every case is called PROG.EXE, so each needs a directory of its own. The directory's name comes
// from case_name(), as in panel_lines(), which makes the paths of both sides agree.
void write_all_cases(TempTree &tree, const std::string &dir) {
  for (const ReportCase &c : report_cases())
    write_case(tree, dir + "/" + case_name(c.description), "PROG.EXE", c);
}

// The table's lines in the same words: the figures, then the path; an
// error's path and message after the word "error".
std::vector<std::string> table_lines(const std::string &out) {
  // Turns the table back into the form of table_view(), so that one comparison covers all its
  // rows. A row is split at white space, which works only for paths without spaces.
  std::vector<std::string> lines;
  for (const std::string &line : lines_of(out)) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;)
      w.push_back(word);
    // Blank lines, the heading that starts with LOAD and the total line are no programs.
    if (w.empty() || w[0] == "LOAD" ||
        line.find(" total: ") != std::string::npos)
      continue;
    if (w[0] == "error") {
      // The first ": " ends the path, so the message may hold more of them: in "error x/PROG.EXE:
      // ERROR: Invalid" the path is x/PROG.EXE and the message "ERROR: Invalid". The substr(5)
      // drops the word "error", and the trim after it the padding.
      const size_t colon = line.find(": ");
      const std::string path = trimmed(line.substr(0, colon)).substr(5);
      lines.push_back(trimmed(path) + "|error|" + line.substr(colon + 2));
      continue;
    }
    // The seventh word of a row is "no", "manager" or a third word for a program in the overlay
    // area. The JSON and the CSV spread the same fact over two fields, overlaid and startup_code.
    const std::string overlaid = w[6] == "no" ? "false" : "true";
    const std::string place = w[6] == "no"        ? "entry_point"
                              : w[6] == "manager" ? "behind_manager"
                                                  : "overlay_area";
    // The table has one column for the bytes saved where the other forms have two, for the file
    // and for memory. Repeating w[5] makes the comparison demand that both expected figures equal
    // the one shown.
    lines.push_back(w[7] + "|ok|" + w[0] + "|" + w[1] + "|" + w[2] + "|" +
                    w[3] + "|" + w[4] + "|" + w[5] + "|" + w[5] + "|" +
                    overlaid + "|" + place);
  }
  return lines;
}

// The lines as the table shows them: no revision, no reason word.
std::vector<std::string> table_view(std::vector<std::string> lines) {
  // The argument is a copy, so the caller's lines keep their full form for the JSON and CSV checks
  // that follow.
  for (std::string &line : lines) {
    const size_t status = line.find("|ok|");
    if (status != std::string::npos) {
      // The revision is the last field of an "ok" line, so cutting at the last '|' removes it and
      // nothing else.
      line = line.substr(0, line.rfind('|'));
      continue;
    }
    // The 7 is the length of "|error|", so `reason` is where the reason word starts. In
    // "p|error|not_mz|m" it is 8, the next '|' is at 14, and erasing 7 characters leaves
    // "p|error|m".
    const size_t reason = line.find("|error|") + 7;
    line.erase(reason, line.find('|', reason) + 1 - reason);
  }
  return lines;
}

TEST(ReportBinary, EachFormReadBackHasThePanelsFigures) {
  TempTree tree;
  write_all_cases(tree, "progs");
  const Expected expected = panel_lines("progs");
  const ReportRun table = run_report(tree.root(), "progs");
  EXPECT_EQ(table.code, 5); // a program's analysis failed
  // One line for each failed program, naming it, then the failures by
  // reason, then the files of other kinds by reason; no progress line in a
  // pipe.
  const std::set<std::string> other_kinds = {"not_mz", "not_summer87"};
  uint64_t failed = 0;
  for (const auto &[reason, count] : expected.reasons)
    failed += other_kinds.count(reason) ? 0 : uint64_t(count);
  std::vector<std::string> complaints = lines_of(table.err);
  ASSERT_EQ(complaints.size(), failed + 2) << table.err;
  const std::string others = complaints.back();
  complaints.pop_back();
  const std::string summary = complaints.back();
  complaints.pop_back();
  for (const std::string &line : complaints)
    EXPECT_EQ(line.rfind("kvnx-report: progs/", 0), 0u) << line;
  const std::string of_all =
      " of " + std::to_string(expected.lines.size()) + " ";
  EXPECT_EQ(summary.rfind("kvnx-report: " + std::to_string(failed) + of_all +
                              "programs ended in an error: ",
                          0),
            0u)
      << summary;
  EXPECT_EQ(
      others.rfind("kvnx-report: " + std::to_string(expected.errors - failed) +
                       of_all + "files are other kinds of program: ",
                   0),
      0u)
      << others;
  for (const auto &[reason, count] : expected.reasons) {
    const std::string counted = std::to_string(count) + " " + reason;
    EXPECT_NE((other_kinds.count(reason) ? others : summary).find(counted),
              std::string::npos)
        << counted;
    EXPECT_NE(table.out.find(counted), std::string::npos) << counted;
  }
  EXPECT_EQ(table_lines(table.out), table_view(expected.lines));
  EXPECT_NE(table.out.find("total: " + std::to_string(expected.lines.size()) +
                           " programs, " + std::to_string(expected.errors) +
                           " errors"),
            std::string::npos);
  if (!have_tool("python3"))
    GTEST_SKIP() << "no python3 to read the JSON and the CSV back";
  const ReportRun json = run_report(tree.root(), "--json progs");
  EXPECT_EQ(json.code, 5);
  std::vector<std::string> with_total = expected.lines;
  with_total.push_back(
      "total|" + std::to_string(expected.lines.size()) + "|" +
      std::to_string(expected.ok) + "|" + std::to_string(expected.errors) +
      "|" + std::to_string(expected.entries) + "|" +
      std::to_string(expected.duplicates) + "|" +
      std::to_string(expected.entries * 16) + "|" +
      std::to_string((expected.entries - expected.duplicates) * 16) + "|" +
      std::to_string(expected.duplicates * 16) + "|" +
      std::to_string(expected.duplicates * 16));
  std::string reasons;
  for (const auto &[reason, count] : expected.reasons)
    reasons += (reasons.empty() ? "" : ", ") + ("('" + reason + "', ") +
               std::to_string(count) + ")";
  with_total.push_back("[" + reasons + "]");
  EXPECT_EQ(python_lines(json_reader(), json.out), with_total);
  const ReportRun csv = run_report(tree.root(), "--csv progs");
  EXPECT_EQ(csv.code, 5);
  EXPECT_EQ(python_lines(csv_reader(), csv.out), expected.lines);
}

// The names hold a two-byte UTF-8 letter, a quote, a backslash, a comma, a byte that is not UTF-8,
// a newline and an escape character. The files contain just "x", as only the paths matter here,
// not whether a program is analysed.
TEST(ReportBinary, OddPathsStayValidInEveryForm) {
  if (!have_tool("python3"))
    GTEST_SKIP() << "no python3 to read the JSON and the CSV back";
  TempTree tree;
  for (const char *name : {"caf\xc3\xa9.EXE", "q\"b\\s,\xff.EXE",
                           "two\nlines\x1b.EXE", "\xc3\xbf.EXE"})
    tree.write(std::string("odd/") + name, std::string("x"));
  // A path that is not UTF-8 also carries its bytes: \xff and \xc3\xbf,
  // the same string, are told apart.
  const ReportRun json = run_report(tree.root(), "--json odd");
  // ascii() makes every unusual character visible. The lone byte \xff is read as U+00FF, the same
  // character that \xc3\xbf encodes, and only the hexadecimal path_bytes of the first, with its
  // "ff" before "2e455845", separates the two rows.
  EXPECT_EQ(python_lines("import json, sys\n"
                         "doc = json.load(open(sys.argv[1], 'rb'))\n"
                         "for p in doc['programs']:\n"
                         "    print(ascii(p['path']), p.get('path_bytes'))\n",
                         json.out),
            (std::vector<std::string>{
                "'odd/caf\\xe9.EXE' None",
                "'odd/q\"b\\\\s,\\xff.EXE' 6f64642f7122625c732cff2e455845",
                "'odd/two\\nlines\\x1b.EXE' None", "'odd/\\xff.EXE' None"}));
  const ReportRun csv = run_report(tree.root(), "--csv odd");
  EXPECT_EQ(
      python_lines("import csv, sys\n"
                   "rows = csv.DictReader(open(sys.argv[1], newline='', "
                   "encoding='utf-8', errors='surrogateescape'))\n"
                   "print(ascii([r['path'].encode('utf-8', "
                   "'surrogateescape').decode('latin-1') for r in rows]))\n",
                   csv.out),
      std::vector<std::string>{
          "['odd/caf\\xc3\\xa9.EXE', 'odd/q\"b\\\\s,\\xff.EXE', "
          "'odd/two\\nlines\\x1b.EXE', 'odd/\\xc3\\xbf.EXE']"});
  const ReportRun table = run_report(tree.root(), "odd");
  // The table puts '?' for a control character and for a byte that is not UTF-8. A raw newline
  // would split the row in two, and a raw escape character would act on the reader's terminal.
  EXPECT_NE(table.out.find("odd/two?lines?.EXE: "), std::string::npos);
  EXPECT_NE(table.out.find("odd/q\"b\\s,?.EXE: "), std::string::npos);
  EXPECT_EQ(table.out.find('\x1b'), std::string::npos);
}

// One command line and what it must give. `args` and `env` go into a shell command as they stand,
// so they may hold several words.
struct ExitCase {
  const char *what;
  const char *args;
  const char *env;
  int code;
  const char *err_start; // "" for no standard error at all
  // The default fits a refused command line, which gets a single line. A run that ends with 1 says
  // two, the complaint and the summary, and a run without errors says none.
  size_t err_lines = 1;
};

const ExitCase exit_cases[] = {
    {"all analysed", "progs/Plain", "", 0, "", 0},
    {"a file of another kind among them", "progs/Plain progs/EmptyFile", "", 0,
     "kvnx-report: 1 of 2 files is another kind of program: 1 not_mz\n"},
    {"no Summer '87 program found", "progs/EmptyFile progs/NoClipperProgram",
     "", 1,
     "kvnx-report: 2 of 2 files are other kinds of program: 1 not_mz, 1 "
     "not_summer87\n"},
    {"nor a word of them with -q", "-q progs/EmptyFile", "", 1, "", 0},
    {"only the kinds asked for", "--kind summer87 progs/EmptyFile progs/Plain",
     "", 0, "", 0},
    {"a program that failed", "progs/Plain progs/InvalidSymbol", "", 5,
     "kvnx-report: progs/InvalidSymbol/PROG.EXE: ERROR: Invalid Symbol "
     "encountered. (invalid_symbol)\nkvnx-report: 1 of 2 programs ended in "
     "an error: 1 invalid_symbol\n",
     2},
    {"a memory too small for it", "progs/Plain", "KVNX_MEMORY=1", 5,
     "kvnx-report: progs/Plain/PROG.EXE: ERROR: the symbol table does not "
     "fit the emulated PC's memory (KVNX_MEMORY) (too_large)\n",
     2},
    {"a DOS too old for the program", "progs/Plain", "KVNX_DOS_VERSION=2.00", 5,
     "kvnx-report: progs/Plain/PROG.EXE: Korvanex needs DOS 2.1 or later "
     "(KVNX_DOS_VERSION) (old_dos)\n",
     2},
    {"an unknown option", "--bogus progs", "", 2,
     "kvnx-report: unknown option \"--bogus\""},
    {"no PATH", "--json", "", 2, "kvnx-report: no PATH given"},
    {"a PATH that does not exist", "progs/Plain nothing", "", 4,
     "kvnx-report: nothing: cannot find it: No such file or directory "
     "(not_found)\nkvnx-report: 1 of 2 programs ended in an error: 1 "
     "not_found\n",
     2},
    {"a failure outweighs a path not read",
     "progs/InvalidSymbol nothing progs/EmptyFile", "", 5,
     "kvnx-report: progs/InvalidSymbol/PROG.EXE: ", 4},
    {"a kind that is none", "--kind summer progs", "", 2,
     "kvnx-report: not a list of kinds: \"summer\" (summer87, clipper5"},
    {"a depth that is none", "--max-depth -1 progs", "", 2,
     "kvnx-report: not a depth: \"-1\""},
    {"a timeout that is none", "--timeout 1.5 progs", "", 2,
     "kvnx-report: not a number of seconds: \"1.5\""},
    {"two forms", "--json --csv progs", "", 2,
     "kvnx-report: only one of --json, --jsonl and --csv"},
    {"a field that is none", "--sort size progs", "", 2,
     "kvnx-report: not a field to sort by: \"size\" (path, load_size"},
    {"a bad setting", "progs", "KVNX_MEMORY=lots", 2,
     "kvnx-report: KVNX_MEMORY: not a valid value: \"lots\""},
    {"a drive that is no directory", "progs", "KVNX_DRIVE_D=/nothing", 2,
     "kvnx-report: KVNX_DRIVE_D: not a directory"},
    {"a bad number of jobs", "-j 0 progs", "", 2,
     "kvnx-report: not a number of jobs: \"0\""},
    {"bundled letters, as getopt takes them", "-sj2 progs/Plain", "", 0, "", 0},
    {"a bundled letter's value in the next word", "-sj 2 progs/Plain", "", 0,
     "", 0},
    {"a long option's value after =", "--jobs=2 --sym progs/Plain", "", 0, "",
     0},
    {"a beginning two long options share", "--j progs", "", 2,
     "kvnx-report: ambiguous option \"--j\""},
    {"a value for an option that takes none", "--json=yes progs", "", 2,
     "kvnx-report: --json takes no value"},
    {"a list that cannot be read", "--files-from nothing", "", 2,
     "kvnx-report: --files-from nothing: No such file or directory"},
    {"-0 without a list", "-0 progs", "", 2,
     "kvnx-report: -0 reads the list of --files-from"},
};

TEST(ReportBinary, ExitCodesAndTheirOneLine) {
  TempTree tree;
  write_all_cases(tree, "progs");
  for (const ExitCase &c : exit_cases) {
    const ReportRun run = run_report(tree.root(), c.args, "", c.env);
    EXPECT_EQ(run.code, c.code) << c.what;
    EXPECT_EQ(run.err.rfind(c.err_start, 0), 0u) << c.what << ": " << run.err;
    EXPECT_EQ(lines_of(run.err).size(), c.err_lines)
        << c.what << ": " << run.err;
    if (c.code == 2) {
      EXPECT_EQ(run.out, "") << c.what;
    }
  }
  const ReportRun help = run_report(tree.root(), "--help");
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.out.rfind("Usage: kvnx-report [OPTIONS] PATH...\n", 0), 0u);
  const ReportRun version = run_report(tree.root(), "--version");
  EXPECT_EQ(version.out, "kvnx-report (Korvanex) " KVNX_VERSION "\n");
}

// JSON Lines: the schema first, then each program as the document has it,
// then the document's total; every record one line.
TEST(ReportBinary, JsonLinesHoldWhatTheDocumentHolds) {
  if (!have_tool("python3"))
    GTEST_SKIP() << "no python3 to read the JSON back";
  TempTree tree;
  write_all_cases(tree, "progs");
  const ReportRun document = run_report(tree.root(), "--json -s progs");
  const ReportRun lines = run_report(tree.root(), "--jsonl -s progs");
  EXPECT_EQ(lines.code, 5);
  EXPECT_EQ(lines.err, document.err);
  tree.write("document.json", document.out);
  EXPECT_EQ(python_lines(
                "import json, sys\n"
                "records = [json.loads(line) for line in open(sys.argv[1])]\n"
                "doc = json.load(open('" +
                    tree.path("document.json") +
                    "'))\n"
                    "print(records[0], doc['schema'])\n"
                    "programs = [r for r in records[1:-1]]\n"
                    "print(all(p.pop('type') == 'program' for p in programs))\n"
                    "print(programs == doc['programs'])\n"
                    "total = records[-1]\n"
                    "print(total.pop('type'), total == doc['total'])\n",
                lines.out),
            (std::vector<std::string>{"{'type': 'report', 'schema': 1} 1",
                                      "True", "True", "total True"}));
}

struct SymbolRow {
  std::string name;
  int programs, copies, bytes;
};

// Two programs: one repeats "" and SHARED; the other "" twice, ALPHA, LAST,
// and BETA at two addresses, so BETA's copies are two in one program.
void write_symbol_programs(TempTree &tree) {
  // The programs repeat SHARED and "" once in A.EXE, which together with the two copies of "" in
  // B.EXE gives that name three copies in two programs.
  write_case(tree, "s", "A.EXE", report_cases().front());
  // An entry is a duplicate only if both name and address were there before. BETA stands twice
  // without a given address and twice at 0x0200, so each pair has one spare copy and BETA counts
  // two. MAIN and UTIL stand once and get no row.
  fixture::Options options;
  options.table = fixture::modules_table(
      {{fixture::named("MAIN"), fixture::named("ALPHA", 0x0100, 0x10),
        fixture::named("BETA")},
       {fixture::named("UTIL"), fixture::named("ALPHA", 0x0100, 0x10)},
       {fixture::named("LAST"), fixture::named("BETA"),
        fixture::named("BETA", 0x0200), fixture::named("LAST"),
        fixture::named("BETA", 0x0200)}});
  tree.write("s/B.EXE", fixture::build(options).bytes);
}

// Each row is name, programs, copies and bytes, with 16 bytes for a copy, so 3 copies make 48.
// Rows with equal bytes follow by name: ALPHA, LAST, SHARED. The first name is the empty one.
const std::vector<std::string> expected_symbol_rows = {
    "|2|3|48", "BETA|1|2|32", "ALPHA|1|1|16", "LAST|1|1|16", "SHARED|1|1|16"};

// Across the programs, one row per repeated name, largest first, in every
// form; the bytes add up to the total's savings.
TEST(ReportBinary, RowsBySymbolInEveryForm) {
  TempTree tree;
  write_symbol_programs(tree);
  const ReportRun table = run_report(tree.root(), "--by-symbol s");
  EXPECT_EQ(table.code, 0) << table.err;
  std::vector<std::string> rows;
  for (const std::string &line : lines_of(table.out)) {
    // The table's columns run bytes, copies, programs, name, and are turned round here into the
    // order of expected_symbol_rows. The heading goes through the same split, which is why it is
    // expected as SYMBOL first.
    std::istringstream words(line);
    std::string bytes, copies, programs, name;
    words >> bytes >> copies >> programs >> name;
    rows.push_back(name + "|" + programs + "|" + copies + "|" + bytes);
  }
  // Two more than the symbols: the heading and the total. An ASSERT, because front(), pop_back()
  // and rows[0] below rely on these rows being there.
  ASSERT_EQ(rows.size(), expected_symbol_rows.size() + 2) << table.out;
  EXPECT_EQ(rows.front(), "SYMBOL|PROGRAMS|COPIES|BYTES");
  // The copies add up to 3 + 2 + 1 + 1 + 1 = 8, and 8 times 16 bytes is 128. The total is checked
  // as raw text since its words do not fit the four columns.
  EXPECT_NE(table.out.find("\n         128          8            total: 5 "
                           "symbols in 2 programs\n"),
            std::string::npos)
      << table.out;
  rows.pop_back();
  rows.erase(rows.begin());
  // The table shows a word of 7 characters where the name is empty, so that the column is not
  // blank. The JSON and the CSV below carry the empty name itself.
  rows[0].replace(0, 7, ""); // "(empty)"
  EXPECT_EQ(rows, expected_symbol_rows);
  if (!have_tool("python3"))
    GTEST_SKIP() << "no python3 to read the JSON and the CSV back";
  // Shared by the three forms: each script only has to fill `rows`. The str() makes the numbers of
  // the JSON and the strings of the CSV print alike.
  const char *const print_rows =
      "for s in rows: print('|'.join([s['name']] + [str(s[k]) for k in "
      "['programs', 'copies', 'bytes']]))\n";
  // Beside the rows, the script checks that their bytes add up to the exe_bytes_saved of the
  // total, so no duplicate is left out of the rows or counted under two names.
  const ReportRun json = run_report(tree.root(), "--json --by-symbol s");
  EXPECT_EQ(
      python_lines(std::string("import json, sys\n"
                               "doc = json.load(open(sys.argv[1]))\n"
                               "rows = doc['symbols']\n") +
                       print_rows +
                       "print(sum(s['bytes'] for s in rows) == "
                       "doc['total']['exe_bytes_saved'], doc['schema'])\n",
                   json.out),
      [] {
        // The shared rows are const, so a copy gets the extra last line that this script prints.
        std::vector<std::string> v = expected_symbol_rows;
        v.push_back("True 1");
        return v;
      }());
  // In JSON Lines the symbol rows are picked by their 'type'. The last line printed shows that the
  // schema record comes first and the total last here too.
  const ReportRun jsonl = run_report(tree.root(), "--jsonl --by-symbol s");
  EXPECT_EQ(
      python_lines(std::string("import json, sys\n"
                               "records = [json.loads(l) for l in "
                               "open(sys.argv[1])]\n"
                               "rows = [r for r in records if r['type'] == "
                               "'symbol']\n") +
                       print_rows +
                       "print(records[0]['schema'], records[-1]['type'])\n",
                   jsonl.out),
      [] {
        std::vector<std::string> v = expected_symbol_rows;
        v.push_back("1 total");
        return v;
      }());
  const ReportRun csv = run_report(tree.root(), "--csv --by-symbol s");
  EXPECT_EQ(python_lines(std::string("import csv, sys\n"
                                     "rows = list(csv.DictReader(open("
                                     "sys.argv[1], newline='')))\n") +
                             print_rows,
                         csv.out),
            expected_symbol_rows);
}

// --sort: the figure largest first, the error rows after in their order;
// or the paths in byte order.
TEST(ReportBinary, SortedByAFigureOrByPath) {
  // The cases under progs bring programs with errors, and s/B.EXE the largest number of
  // duplicates, so both halves of the order have something to show.
  TempTree tree;
  write_all_cases(tree, "progs");
  write_symbol_programs(tree);
  const ReportRun by_duplicates =
      run_report(tree.root(), "--csv --sort duplicates progs s");
  const std::vector<std::string> duplicates =
      csv_column(by_duplicates.out, "duplicates");
  const std::vector<std::string> status =
      csv_column(by_duplicates.out, "status");
  // Counts the "ok" rows at the top. The check after the loop compares this with all "ok" rows, so
  // it fails if one stands below an error. The figures are then compared within these rows only,
  // because stoul would throw on an error row's empty field.
  size_t ok = 0;
  while (ok < status.size() && status[ok] == "ok")
    ++ok;
  EXPECT_EQ(std::count(status.begin(), status.end(), "ok"), long(ok));
  for (size_t i = 1; i < ok; ++i)
    EXPECT_GE(std::stoul(duplicates[i - 1]), std::stoul(duplicates[i])) << i;
  // The six are two copies of the empty name, two of BETA and one each of ALPHA and LAST, as
  // write_symbol_programs() lays them out.
  EXPECT_EQ(duplicates[0], "6"); // s/B.EXE
  // Here s is named before progs, yet its program has to come last: the order by path replaces the
  // order of the command line.
  const ReportRun by_path =
      run_report(tree.root(), "--csv --sort path s progs");
  const std::vector<std::string> paths = csv_column(by_path.out, "path");
  EXPECT_TRUE(std::is_sorted(paths.begin(), paths.end()));
  EXPECT_EQ(paths.back(), "s/B.EXE");
}

// progs/Plain is analysed without an error, so the code 3 can only come from the output. --help is
// held to the same rule as the report forms.
TEST(ReportBinary, OutputThatCannotBeWrittenIsSaidAndFails) {
  TempTree tree;
  write_all_cases(tree, "progs");
  for (const char *form : {"", "--json", "--csv", "--help"}) {
    const std::string args = std::string(form) + " progs/Plain";
    // Each write to /dev/full fails with "No space left on device", which stands for a full disk.
    const ReportRun full = run_report(tree.root(), args, ">/dev/full");
    EXPECT_EQ(full.code, 3) << form;
    EXPECT_EQ(full.err, "kvnx-report: standard output: cannot write in full: "
                        "No space left on device\n")
        << form;
    // `>&-` starts the program with standard output closed, so a write fails with "Bad file
    // descriptor".
    const ReportRun closed = run_report(tree.root(), args, ">&-");
    EXPECT_EQ(closed.code, 3) << form;
    EXPECT_EQ(closed.err,
              "kvnx-report: standard output: cannot write in full: Bad file "
              "descriptor\n")
        << form;
  }
}

TEST(ReportBinary, AReaderThatLeavesEarlyEndsItQuietly) {
  TempTree tree;
  // Numbers from 1000 keep the names equally long. So many programs, listed with their symbols,
  // make far more output than the 100 bytes that head takes before it leaves.
  for (int i = 0; i < 400; ++i)
    write_case(tree, "many", "P" + std::to_string(1000 + i) + ".EXE",
               report_cases().front());
  // A pipeline's status is that of its last command, here head, so the report's own is saved to a
  // file inside the braces. Had the broken pipe's signal ended the report, the shell would write
  // 141 (128 + 13) and not 3.
  const std::string command = "cd " + tree.root() +
                              " && { env -i " KVNX_REPORT_BINARY
                              " --json --symbols many 2>err; echo $? >code; } "
                              "| head -c 100 >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(file_text(tree.path("err")), "");
  EXPECT_EQ(file_text(tree.path("code")), "3\n");
}

TEST(ReportBinary, TheOrderIsTheSameWhateverTheWorkers) {
  TempTree tree;
  int n = 0;
  for (const char *dir : {"b", "a/z", "a", "c/d/e"})
    for (const ReportCase &c : report_cases())
      if (c.overlays.empty())
        write_case(tree, dir,
                   "N" + std::to_string(n++ % 7) + case_name(c.description) +
                       ".EXE",
                   c);
  const ReportRun one = run_report(tree.root(), "--json -s -j 1 c b a");
  const ReportRun many = run_report(tree.root(), "--json -s -j 7 c b a");
  const ReportRun every_core = run_report(tree.root(), "--json -s c b a");
  EXPECT_EQ(one.code, 5);
  EXPECT_EQ(many.out, one.out);
  EXPECT_EQ(every_core.out, one.out);
  EXPECT_LT(one.out.find("\"c/d/e/"), one.out.find("\"b/"));
  EXPECT_LT(one.out.find("\"b/"), one.out.find("\"a/"));
  EXPECT_LT(one.out.find("\"a/N"), one.out.find("\"a/z/"));
}

// The index has to name a case that is analysed without an error, since AnyHostNameIsAnalysed
// expects "ok" for every row.
struct NameCase {
  const char *name;
  size_t report_case; // which of report_cases()
};

// Names that DOS or the program's command line would refuse, or take for
// another file; each is analysed as itself, its overlay files found beside
// it, and keeps its host name in the row.
const NameCase name_cases[] = {
    {"MY PROG.EXE", 3},
    {"DBU~1.EXE", 0},
    {"PAYROLL (1).EXE", 4},
    {"caf\xc3\xa9.EXE", 0},
    {"a+b.EXE", 3},
    {"x[1].EXE", 0},
    {"q\"b.EXE", 0},
    {"-dash.EXE", 0},
    {"a.exe", 1},
    {"A.EXE", 0},
    {"a name much longer than any that DOS takes.EXE", 3},
    {"KVNXPROG.EXE", 1},
};

TEST(ReportBinary, AnyHostNameIsAnalysed) {
  if (!have_tool("python3"))
    GTEST_SKIP() << "no python3 to read the JSON back";
  TempTree tree;
  std::vector<std::string> expected;
  // All names share the directory n, where a.exe and A.EXE have to stay two files, so the host's
  // file system has to tell upper from lower case.
  for (const NameCase &c : name_cases) {
    const ReportCase &program = report_cases()[c.report_case];
    write_case(tree, "n", c.name, program);
    expected.push_back(std::string("n/") + c.name + "|ok|" +
                       place_name(program.options.kind));
  }
  // Sorted by bytes, as the walk takes the names. The row of tmprog is added only afterwards
  // because it is the second PATH and so follows everything in n.
  std::sort(expected.begin(), expected.end());
  // Named as a file, a name without an extension is the file itself, not
  // the name with ".EXE" that DOS would open.
  write_case(tree, "", "tmprog", report_cases()[1]);
  write_case(tree, "", "TMPROG.EXE", report_cases()[0]);
  expected.push_back("tmprog|ok|entry_point");
  const ReportRun run = run_report(tree.root(), "--json n tmprog");
  EXPECT_EQ(run.code, 0) << run.err;
  // The script prints startup_code or, for an error row, the message, so that a name that was
  // refused shows why in the failed comparison.
  EXPECT_EQ(
      python_lines("import json, sys\n"
                   "doc = json.load(open(sys.argv[1], encoding='utf-8'))\n"
                   "for p in doc['programs']:\n"
                   "    print('|'.join([p['path'], p['status'], "
                   "p.get('startup_code', p.get('message'))]))\n",
                   run.out),
      expected);
  // The two files hold different programs, with 3 and 7 entries. The figures prove that each name
  // opened its own file, which the paths alone would not.
  const ReportRun tmprog = run_report(tree.root(), "--csv tmprog TMPROG.EXE");
  EXPECT_EQ(csv_column(tmprog.out, "entries"),
            (std::vector<std::string>{"3", "7"}));
}

// The paths of a list, one a line or NUL-separated, make one report, after
// the PATHs of the command line; an empty entry is skipped.
TEST(ReportBinary, PathsFromAList) {
  TempTree tree;
  write_case(tree, "t", "A.EXE", report_cases()[0]);
  write_case(tree, "t", "two\nlines.EXE", report_cases()[1]);
  write_case(tree, "t/sub", "B B.EXE", report_cases()[2]);
  tree.write("lines", std::string("t/sub\n\nt/A.EXE\n"));
  const ReportRun lines =
      run_report(tree.root(), "--csv --files-from lines t/sub/B\\ B.EXE");
  EXPECT_EQ(lines.code, 0) << lines.err;
  EXPECT_EQ(csv_column(lines.out, "path"),
            (std::vector<std::string>{"t/sub/B B.EXE", "t/A.EXE"}));
  // A list written on DOS, its lines ended in CR LF.
  tree.write("dos", std::string("t/sub\r\n\r\nt/A.EXE\r\n"));
  const ReportRun dos = run_report(tree.root(), "--csv --files-from dos");
  EXPECT_EQ(dos.code, 0) << dos.err;
  EXPECT_EQ(csv_column(dos.out, "path"),
            (std::vector<std::string>{"t/sub/B B.EXE", "t/A.EXE"}));
  const std::string find = "find t -name '*.EXE' -print0 | sort -z >list";
  ASSERT_EQ(std::system(("cd " + tree.root() + " && " + find).c_str()), 0);
  const ReportRun nul = run_report(tree.root(), "--json --files-from - -0", "",
                                   "", tree.path("list"));
  EXPECT_EQ(nul.code, 0) << nul.err;
  if (!have_tool("python3"))
    GTEST_SKIP() << "no python3 to read the JSON back";
  EXPECT_EQ(python_lines("import json, sys\n"
                         "doc = json.load(open(sys.argv[1]))\n"
                         "print(ascii([p['path'] for p in doc['programs']]))\n",
                         nul.out),
            std::vector<std::string>{
                "['t/A.EXE', 't/sub/B B.EXE', 't/two\\nlines.EXE']"});
}

// What a search leaves out: names matched as find -name matches them,
// levels below the depth asked, rows of other kinds.
TEST(ReportBinary, TheSearchLeavesOutWhatIsAsked) {
  TempTree tree;
  for (const char *path : {"t/A.EXE", "t/sub/B.EXE", "t/sub/deep/C.EXE",
                           "t/old/D.EXE", "t/old/b.exe"})
    tree.write(path, case_bytes(report_cases().front()));
  tree.write("t/E.EXE", std::string());
  const struct {
    const char *args;
    std::vector<std::string> paths;
  } cases[] = {
      {"--max-depth 0 t", {}},
      {"--max-depth 0 t/A.EXE", {"t/A.EXE"}},
      {"--max-depth 1 t", {"t/A.EXE", "t/E.EXE"}},
      {"--max-depth 2 t",
       {"t/A.EXE", "t/E.EXE", "t/old/D.EXE", "t/old/b.exe", "t/sub/B.EXE"}},
      {"--exclude old --exclude '[AE].EXE' t",
       {"t/sub/B.EXE", "t/sub/deep/C.EXE"}},
      {"--exclude 'B*' --exclude deep t",
       {"t/A.EXE", "t/E.EXE", "t/old/D.EXE", "t/old/b.exe"}},
      {"--kind not-mz t", {"t/E.EXE"}},
      {"--kind=summer87,not-mz --max-depth 1 t", {"t/A.EXE", "t/E.EXE"}},
  };
  for (const auto &c : cases) {
    const ReportRun run =
        run_report(tree.root(), std::string("--csv ") + c.args);
    EXPECT_EQ(csv_column(run.out, "path"), c.paths) << c.args;
    const bool found =
        std::count_if(c.paths.begin(), c.paths.end(),
                      [](const std::string &p) { return p != "t/E.EXE"; }) != 0;
    EXPECT_EQ(run.code, found ? 0 : 1) << c.args << ": " << run.err;
  }
  // A total of the rows kept.
  const ReportRun kept = run_report(tree.root(), "--kind not-mz t");
  EXPECT_NE(kept.out.find("total: 1 program, 1 error (1 not_mz)"),
            std::string::npos)
      << kept.out;
}

// Made-up files of each kind an archive holds beside Summer '87 programs.
std::vector<uint8_t> with_text(std::vector<uint8_t> bytes, size_t at,
                               const std::string &text) {
  if (bytes.size() < at + text.size())
    bytes.resize(at + text.size(), 0);
  std::copy(text.begin(), text.end(), bytes.begin() + ptrdiff_t(at));
  return bytes;
}

// An MZ header of 2 paragraphs and a page of no-operations.
std::vector<uint8_t> plain_mz() {
  std::vector<uint8_t> bytes(0x400, 0x90);
  std::fill(bytes.begin(), bytes.begin() + 0x40, 0);
  bytes[0] = 'M';
  bytes[1] = 'Z';
  bytes[0x04] = 2;
  bytes[0x08] = 2;
  bytes[0x18] = 0x1C;
  return bytes;
}

// A symbol table as a Clipper 5 linker merges it: 16-byte entries end to
// end, each name NUL-padded to 11 bytes, a scope byte and a far pointer.
std::vector<uint8_t> clipper5_table_program() {
  std::string table;
  for (const char *name : {"MAIN", "STATICS$", "MAIN_INIT$", "QOUT", "INKEY"}) {
    std::string entry = name;
    entry.resize(11, '\0');
    table += entry + std::string("\x02\x10\x00\x34\x12", 5);
  }
  return with_text(plain_mz(), 0x200, table);
}

// Small files that begin with MZ and then anything.
std::vector<std::vector<uint8_t>> random_mz_files(size_t count) {
  std::mt19937 random(27);
  std::vector<std::vector<uint8_t>> files;
  for (size_t i = 0; i < count; ++i) {
    std::vector<uint8_t> bytes(64 + random() % 4000);
    for (uint8_t &byte : bytes)
      byte = uint8_t(random());
    bytes[0] = 'M';
    bytes[1] = 'Z';
    files.push_back(bytes);
  }
  return files;
}

// An archive as one keeps it: a few Summer '87 programs among programs of
// every other kind. Each file has its row and its kind; standard error
// says only what went wrong, and the files of other kinds once, counted;
// the reasons truncated and too_large stand only where they are true.
TEST(ReportBinary, AnArchiveOfEveryKind) {
  TempTree tree;
  const std::vector<uint8_t> summer87 = case_bytes(report_cases().front());
  std::vector<uint8_t> pe = plain_mz();
  pe[0x18] = 0x40;
  pe[0x3C] = 0x80;
  pe = with_text(pe, 0x80, std::string("PE\0\0", 4));
  const struct {
    const char *name;
    std::vector<uint8_t> bytes;
    const char *kind, *reason; // "" for a row with figures
  } files[] = {
      {"a/APP.EXE", summer87, "summer87", ""},
      {"a/PACKED.EXE", fixture::lzexe_packed(summer87), "summer87", ""},
      {"b/CLIP5.EXE", clipper5_table_program(), "clipper5", "clipper5"},
      {"b/UTIL.EXE",
       with_text(plain_mz(), 0x200,
                 "Turbo C - Copyright (c) 1988 Borland Intl. (C) 1987 Fox "
                 "Software, FoxBASE+ utility"),
       "other", "not_summer87"},
      {"b/FOX.EXE",
       with_text(plain_mz(), 0x200, "FoxBASE+ ... Unrecognized command verb"),
       "foxbase", "foxbase"},
      {"c/WIN.EXE", pe, "windows", "windows"},
      {"c/SQUEEZED.EXE", with_text(plain_mz(), 0x1E, "PKLITE Copr. 1990"),
       "other", "packed"},
      {"c/README.EXE", std::vector<uint8_t>{'h', 'i', '\n'}, "not-mz",
       "not_mz"},
  };
  for (const auto &file : files)
    tree.write(file.name, file.bytes);
  tree.write("c/README.TXT", std::string("not an .EXE: not searched\n"));
  const std::vector<std::vector<uint8_t>> randoms = random_mz_files(200);
  for (size_t i = 0; i < randoms.size(); ++i)
    tree.write("r/R" + std::to_string(1000 + i) + ".EXE", randoms[i]);

  const ReportRun run = run_report(tree.root(), "--csv a b c");
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.err, "kvnx-report: 6 of 8 files are other kinds of program: "
                     "1 not_mz, 1 not_summer87, 1 clipper5, 1 windows, 1 "
                     "foxbase, 1 packed\n");
  std::map<std::string, std::string> kinds, reasons;
  const std::vector<std::string> paths = csv_column(run.out, "path");
  const std::vector<std::string> kind = csv_column(run.out, "kind");
  const std::vector<std::string> reason = csv_column(run.out, "reason");
  for (size_t i = 0; i < paths.size(); ++i) {
    kinds[paths[i]] = kind[i];
    reasons[paths[i]] = reason[i];
  }
  EXPECT_EQ(paths.size(), std::size(files));
  for (const auto &file : files) {
    EXPECT_EQ(kinds[file.name], file.kind) << file.name;
    EXPECT_EQ(reasons[file.name], file.reason) << file.name;
  }
  // Only the Summer '87 programs, and not a word more.
  const ReportRun kept = run_report(tree.root(), "--csv --kind summer87 a b c");
  EXPECT_EQ(kept.code, 0);
  EXPECT_EQ(kept.err, "");
  EXPECT_EQ(csv_column(kept.out, "path"),
            (std::vector<std::string>{"a/APP.EXE", "a/PACKED.EXE"}));
  // Files that begin with MZ and then anything are no Summer '87
  // programs: none is truncated or too large, and no Summer '87 program
  // is found among them.
  const ReportRun noise = run_report(tree.root(), "-q --csv r");
  EXPECT_EQ(noise.code, 1) << noise.err;
  EXPECT_EQ(noise.err, "");
  for (const std::string &word : csv_column(noise.out, "reason"))
    EXPECT_TRUE(word == "not_summer87" || word == "not_mz") << word;
}

// A hard link, a symbolic link, a PATH named twice and a directory named
// below another one reach the same file: it is one row, counted once.
TEST(ReportBinary, EachFileOnceHoweverItIsReached) {
  TempTree tree;
  write_case(tree, "t/a", "PROG.EXE", report_cases().front());
  write_case(tree, "t/b", "OTHER.EXE", report_cases()[1]);
  ASSERT_EQ(link(tree.path("t/a/PROG.EXE").c_str(),
                 tree.path("t/b/HARD.EXE").c_str()),
            0);
  ASSERT_EQ(symlink("../a/PROG.EXE", tree.path("t/b/SOFT.EXE").c_str()), 0);
  const ReportRun run =
      run_report(tree.root(), "--csv t/a/PROG.EXE t t/b t/b/SOFT.EXE");
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(lines_of(run.out).size(), 3u) << run.out;
  EXPECT_EQ(run.out.find("t/a/PROG.EXE,ok"), run.out.find('\n') + 1);
  EXPECT_NE(run.out.find("\nt/b/OTHER.EXE,ok"), std::string::npos);
  const ReportRun table = run_report(tree.root(), "t t");
  // Counted in the total, and said once.
  EXPECT_NE(
      table.out.find("total: 2 programs, 6 paths to files already reported\n"),
      std::string::npos)
      << table.out;
  EXPECT_EQ(table.err, "kvnx-report: 6 paths led to files already reported; "
                       "each file is reported once\n");
}

// Directories `levels` deep under `root`, made with openat so that their
// path may be longer than the host's calls take; the deepest, open.
int deep_directory(const std::string &root, int levels,
                   const std::string &name) {
  // Only one descriptor is open at a time, since each level is opened relative to the one above,
  // which is then closed. The caller owns the one returned, or gets -1 if a directory could not be
  // opened.
  int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY);
  for (int i = 0; i < levels && fd >= 0; ++i) {
    // The result is not looked at: an existing directory will do, and the openat() below fails if
    // there is none.
    mkdirat(fd, name.c_str(), 0755);
    const int below = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = below;
  }
  return fd;
}

// Writes relative to an open directory, for places whose full path no call would take. It returns
// nothing because ASSERT needs a void function. Empty `bytes` make an empty file.
void write_at(int dir, const std::string &name,
              const std::vector<uint8_t> &bytes) {
  const int fd = openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << name;
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  close(fd);
}

// No depth limit: a program far below a path longer than PATH_MAX is found
// and analysed, its overlay files beside it.
TEST(ReportBinary, AProgramBelowAPathLongerThanPathMax) {
  TempTree tree;
  const std::string name(40, 'd');
  // Each level adds 41 characters, the name and its slash. With a PATH_MAX of 4096 this gives 102
  // + 10 = 112 levels and 4592 characters, more than a single call accepts.
  const int levels = PATH_MAX / 40 + 10;
  const int deep = deep_directory(tree.path(""), levels, name);
  ASSERT_GE(deep, 0);
  // The case is taken by its number, so the ASSERT below catches a reordering of report_cases()
  // that would put one without two overlay files here.
  const ReportCase &manager = report_cases()[3];
  ASSERT_EQ(manager.overlays.size(), 2u) << manager.description;
  write_at(deep, "PROG.EXE", case_bytes(manager));
  for (const std::string &overlay : manager.overlays)
    write_at(deep, overlay, {});
  // The link leads back to its own directory. A walk that followed it without noticing would find
  // the same program again and again, one level deeper each time.
  ASSERT_EQ(symlinkat(".", deep, "loop"), 0);
  close(deep);
  // After the deep branch, the walk climbs back and goes on.
  write_case(tree, "z", "PROG.EXE", report_cases().front());
  const ReportRun run = run_report(tree.root(), "--csv .");
  // The report is given ".", so every path begins with "./". The loop starts at 1 because the
  // first level is already in the string.
  std::string expected_path = "./" + name;
  for (int i = 1; i < levels; ++i)
    expected_path += "/" + name;
  expected_path += "/PROG.EXE";
  const std::vector<std::string> lines = lines_of(run.out);
  // The heading, the deep program and the one in z, whose name sorts after the d's and which is
  // therefore reached last.
  ASSERT_EQ(lines.size(), 3u) << run.err;
  EXPECT_GT(expected_path.size(), size_t(PATH_MAX));
  // The 4 is the length of ",ok,", so the path is compared in full together with the status after
  // it.
  EXPECT_EQ(lines[1].substr(0, expected_path.size() + 4),
            expected_path + ",ok,");
  EXPECT_EQ(lines[2].rfind("./z/PROG.EXE,ok,", 0), 0u);
  // The runtime cannot remove a tree this deep; rm can.
  EXPECT_EQ(std::system(("rm -rf " + tree.path(name)).c_str()), 0);
}

// What goes before the binary so that it runs without root's right to
// read every directory; "" where the tests do not run as root.
std::string unprivileged() {
  // Changes to the user and group 65534, which own none of the test's files, and drops the other
  // groups. run_report() puts these words before the binary through its `env` argument.
  return geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups"
                        : "";
}

// A directory is no program: one that cannot be read is said on standard
// error and counted apart from the programs.
TEST(ReportBinary, ADirectoryThatCannotBeReadIsNoProgram) {
  if (geteuid() == 0 && !have_tool("setpriv"))
    GTEST_SKIP() << "root reads every directory, and there is no setpriv";
  TempTree tree;
  ASSERT_EQ(chmod(tree.root().c_str(), 0755), 0);
  write_case(tree, "t/ok", "PROG.EXE", report_cases().front());
  write_case(tree, "t/locked", "PROG.EXE", report_cases().front());
  ASSERT_EQ(chmod(tree.path("t/locked").c_str(), 0), 0);
  const ReportRun table = run_report(tree.root(), "t", "", unprivileged());
  EXPECT_EQ(table.code, 4);
  EXPECT_EQ(table.err,
            "kvnx-report: t/locked: cannot read the directory: Permission "
            "denied\nkvnx-report: 1 directory could not be searched\n");
  EXPECT_NE(table.out.find("total: 1 program, 1 directory not searched\n"),
            std::string::npos)
      << table.out;
  // A file that cannot be read is a program row.
  write_case(tree, "u", "LOCKED.EXE", report_cases().front());
  ASSERT_EQ(chmod(tree.path("u/LOCKED.EXE").c_str(), 0), 0);
  const ReportRun file = run_report(tree.root(), "--csv u", "", unprivileged());
  EXPECT_EQ(lines_of(file.out).at(1),
            "u/LOCKED.EXE,error,unreadable,cannot open: Permission "
            "denied,,,,,,,,,,,,");
  if (!have_tool("python3"))
    GTEST_SKIP() << "no python3 to read the JSON back";
  const ReportRun json =
      run_report(tree.root(), "--json t", "", unprivileged());
  EXPECT_EQ(python_lines("import json, sys\n"
                         "t = json.load(open(sys.argv[1]))['total']\n"
                         "print(t['programs'], t['errors'], "
                         "t['directory_errors'])\n",
                         json.out),
            std::vector<std::string>{"1 0 1"});
}

// kvnx-report started in `dir` with the fault shim preloaded and `env`
// (NAME=value words) added, its standard files redirected as `redirects`.
pid_t spawn_report_with(const std::string &dir, const std::string &args,
                        const std::vector<std::string> &env,
                        const std::string &redirects) {
  // With exec the shell becomes the report, so the pid returned is the report's own. Signals sent
  // to it and children_of() would otherwise meet the shell.
  std::vector<std::string> words = {"/bin/sh", "-c",
                                    "cd '" + dir + "' && exec " +
                                        KVNX_REPORT_BINARY + " " + args +
                                        redirects};
  // This is the whole environment of the new process; nothing else of the test's own is passed on,
  // apart from PATH below.
  std::vector<std::string> environment = env;
  environment.push_back("LD_PRELOAD=" KVNX_REPORT_FAULT_SHIM);
  // Under AddressSanitizer the shim stands before its runtime in the list
  // of libraries, which the runtime would otherwise refuse.
  environment.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
  environment.push_back(std::string("PATH=") + getenv("PATH"));
  // The arrays hold pointers into the strings above, so neither vector of strings may change once
  // they are filled. posix_spawn() finds the end of each by its null pointer.
  std::vector<char *> argv, envp;
  for (std::string &word : words)
    argv.push_back(word.data());
  for (std::string &word : environment)
    envp.push_back(word.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  pid_t pid = -1;
  EXPECT_EQ(
      posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv.data(), envp.data()),
      0);
  return pid;
}

// The same, its standard output and error into files.
pid_t spawn_report(const std::string &dir, const std::string &args,
                   const std::vector<std::string> &env, const std::string &out,
                   const std::string &err) {
  return spawn_report_with(dir, args, env, " >" + out + " 2>" + err);
}

// Waits for the process and reaps it, so it can be asked once for each pid. A process ended by a
// signal gives -1; CtrlCClearsTheProgressLine needs the signal and calls waitpid() itself.
int exit_code_of(pid_t pid) {
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The processes whose parent is `parent`, read from /proc.
std::vector<pid_t> children_of(pid_t parent) {
  std::vector<pid_t> children;
  for (const auto &entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos)
      continue;
    // A process may end between the listing and the read.
    std::string stat;
    try {
      stat = file_text(entry.path() / "stat");
    } catch (const std::exception &) {
      continue;
    }
    const size_t after_name = stat.rfind(')');
    if (after_name == std::string::npos)
      continue;
    std::istringstream fields(stat.substr(after_name + 2));
    std::string state;
    pid_t ppid = 0;
    fields >> state >> ppid;
    if (ppid == parent)
      children.push_back(pid_t(std::stoi(name)));
  }
  return children;
}

// The child of `parent` that holds a file named `name` open, found through
// /proc, waiting for it up to ten seconds; -1 if none does.
pid_t child_holding(pid_t parent, const std::string &name) {
  // 1000 tries with a pause of 10 ms are the ten seconds. The children are listed anew each time,
  // so a worker started meanwhile is found too.
  for (int tries = 0; tries < 1000; ++tries) {
    for (pid_t child : children_of(parent)) {
      std::error_code error;
      const fs::path fds = "/proc/" + std::to_string(child) + "/fd";
      // With an error code the iterator comes out empty instead of throwing when the child has
      // ended since it was listed.
      for (const auto &fd : fs::directory_iterator(fds, error)) {
        // A descriptor may be closed between the listing and this call, which then only sets the
        // error. Pipes and sockets have targets such as "pipe:[123]", which match no program's
        // name.
        const fs::path target = fs::read_symlink(fd.path(), error);
        if (!error && target.filename() == name)
          return child;
      }
    }
    usleep(10000);
  }
  return -1;
}

bool ended(pid_t pid);

// Every -j has its workers, one of them too: a program's analysis that
// brings its process down never takes the report with it.
const char *const worker_counts[] = {"-j 1", "-j 3"};

// A worker killed while it analyses a program loses no program: a fresh
// worker analyses it and those after it.
TEST(ReportBinary, AKilledWorkerLosesNoProgram) {
  for (const char *jobs : worker_counts) {
    TempTree tree;
    for (int i = 10; i < 40; ++i)
      write_case(tree, "t", "P" + std::to_string(i) + ".EXE",
                 report_cases().front());
    const pid_t report = spawn_report(
        tree.root(), std::string("--csv ") + jobs + " t",
        {"KVNX_SHIM_PAUSE=P20.EXE", "KVNX_SHIM_MARK=" + tree.path("mark")},
        tree.path("out"), tree.path("err"));
    const pid_t worker = child_holding(report, "P20.EXE");
    ASSERT_GT(worker, 0) << jobs << ": no worker holds P20.EXE";
    ASSERT_EQ(kill(worker, SIGKILL), 0);
    EXPECT_EQ(exit_code_of(report), 0) << file_text(tree.path("err"));
    EXPECT_EQ(file_text(tree.path("err")), "") << jobs;
    const std::vector<std::string> status =
        csv_column(file_text(tree.path("out")), "status");
    EXPECT_EQ(status, std::vector<std::string>(30, "ok")) << jobs;
  }
}

// A program whose analysis kills each worker that takes it is an error row,
// reason crashed, after two workers; the rest are analysed.
TEST(ReportBinary, AProgramThatKillsTwoWorkersIsAnError) {
  for (const char *jobs : worker_counts) {
    TempTree tree;
    for (int i = 10; i < 20; ++i)
      write_case(tree, "t", "P" + std::to_string(i) + ".EXE",
                 report_cases().front());
    const pid_t report = spawn_report(
        tree.root(), std::string("--csv ") + jobs + " t",
        {"KVNX_SHIM_KILL=P13.EXE"}, tree.path("out"), tree.path("err"));
    EXPECT_EQ(exit_code_of(report), 5) << jobs;
    EXPECT_EQ(file_text(tree.path("err")),
              "kvnx-report: t/P13.EXE: its analysis ended two workers in turn "
              "(crashed)\nkvnx-report: 1 of 10 programs ended in an error: 1 "
              "crashed\n")
        << jobs;
    const std::vector<std::string> reasons =
        csv_column(file_text(tree.path("out")), "reason");
    std::vector<std::string> expected(10, "");
    expected[3] = "crashed";
    EXPECT_EQ(reasons, expected) << jobs;
  }
}

// A worker that hangs, stopped by a signal or in an analysis that does not
// end, is ended after --timeout; its program's row says so and the run
// goes on with a fresh worker.
TEST(ReportBinary, AWorkerThatHangsIsEndedAfterTheTimeout) {
  for (const char *jobs : worker_counts)
    for (const bool stopped : {false, true}) {
      TempTree tree;
      for (int i = 10; i < 20; ++i)
        write_case(tree, "t", "P" + std::to_string(i) + ".EXE",
                   report_cases().front());
      const pid_t report = spawn_report(
          tree.root(), std::string("--csv --timeout 1 ") + jobs + " t",
          {"KVNX_SHIM_PAUSE=P14.EXE", "KVNX_SHIM_MARK=" + tree.path("mark")},
          tree.path("out"), tree.path("err"));
      const pid_t worker = child_holding(report, "P14.EXE");
      ASSERT_GT(worker, 0) << jobs;
      if (stopped) {
        ASSERT_EQ(kill(worker, SIGSTOP), 0);
      }
      EXPECT_EQ(exit_code_of(report), 5) << jobs;
      EXPECT_TRUE(ended(worker)) << jobs;
      EXPECT_EQ(file_text(tree.path("err")),
                "kvnx-report: t/P14.EXE: its analysis took longer than 1 "
                "second (--timeout) (timed_out)\nkvnx-report: 1 of 10 programs "
                "ended in an error: 1 timed_out\n")
          << jobs << " stopped " << stopped;
      std::vector<std::string> expected(10, "");
      expected[4] = "timed_out";
      EXPECT_EQ(csv_column(file_text(tree.path("out")), "reason"), expected)
          << jobs << " stopped " << stopped;
    }
}

// The exit status of `pid`, or -2 where it has not ended within 20 s (it
// is then killed): a report that hangs fails its test.
int exit_code_within(pid_t pid) {
  for (int tries = 0; tries < 2000; ++tries) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -2;
}

// A worker stopped in the middle of sending a part holds the report no
// longer than --timeout: the report reads what has come and waits for
// the rest only until the worker's time is up.
TEST(ReportBinary, AWorkerStoppedInThePartItSendsIsEndedAfterTheTimeout) {
  for (const char *jobs : worker_counts) {
    TempTree tree;
    for (int i = 10; i < 20; ++i)
      write_case(tree, "t", "P" + std::to_string(i) + ".EXE",
                 report_cases().front());
    const pid_t report = spawn_report(
        tree.root(), std::string("--csv --timeout 1 ") + jobs + " t",
        {"KVNX_SHIM_HALF=P14.EXE"}, tree.path("out"), tree.path("err"));
    EXPECT_EQ(exit_code_within(report), 5) << jobs;
    EXPECT_EQ(file_text(tree.path("err")),
              "kvnx-report: t/P14.EXE: its analysis took longer than 1 "
              "second (--timeout) (timed_out)\nkvnx-report: 1 of 10 programs "
              "ended in an error: 1 timed_out\n")
        << jobs;
    std::vector<std::string> expected(10, "");
    expected[4] = "timed_out";
    EXPECT_EQ(csv_column(file_text(tree.path("out")), "reason"), expected)
        << jobs;
  }
}

// What a pseudo-terminal's other end has been given within `ms`.
std::string read_terminal(int master, int ms) {
  std::string text;
  char block[4096];
  struct pollfd ready {
    master, POLLIN, 0
  };
  // The time is counted anew for each block, so this returns after `ms` of silence, not `ms` in
  // all. It also stops when read() gives nothing or fails, as it does once no process holds the
  // terminal's other end.
  while (poll(&ready, 1, ms) > 0) {
    const ssize_t got = read(master, block, sizeof block);
    if (got <= 0)
      break;
    text.append(block, size_t(got));
  }
  return text;
}

// The process has ended: it is gone, or a zombie that its new parent has
// not yet reaped.
bool ended(pid_t pid) {
  // Up to 200 looks 10 ms apart, about two seconds. The process is not the test's own child, so
  // waitpid() cannot be used and /proc has to tell.
  for (int tries = 0; tries < 200; ++tries) {
    const std::string stat =
        file_text("/proc/" + std::to_string(pid) + "/stat");
    // The state follows the last ')' of the line, so ") Z" is a zombie. Text without a ')' means
    // that there is no such process any more.
    const size_t after_name = stat.rfind(')');
    if (after_name == std::string::npos || stat.substr(after_name, 3) == ") Z")
      return true;
    usleep(10000);
  }
  return false;
}

// On a terminal's standard error the progress line shows; Ctrl-C takes it
// away, ends every worker and ends the report as the signal ends it (a
// shell gives its status as 130). -j is at most the cores.
TEST(ReportBinary, CtrlCClearsTheProgressLine) {
  TempTree tree;
  for (int i = 10; i < 50; ++i)
    write_case(tree, "t", "P" + std::to_string(i) + ".EXE",
               report_cases().front());
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string terminal = ptsname(master);
  const pid_t report =
      spawn_report_with(tree.root(), "-j 999 t",
                        {"KVNX_SHIM_SLOW=P11.EXE", "KVNX_SHIM_PAUSE=P30.EXE",
                         "KVNX_SHIM_MARK=" + tree.path("mark")},
                        " >" + tree.path("out") + " 2>" + terminal);
  const pid_t paused = child_holding(report, "P30.EXE");
  ASSERT_GT(paused, 0);
  // The workers are started as the programs left make them worth it, and
  // for those that P11 and P30 hold up: every one is ended with the report.
  const std::vector<pid_t> workers = children_of(report);
  EXPECT_FALSE(workers.empty());
  // P11 takes over a second, so the line shows after it, and stays while
  // P30 waits.
  std::string shown;
  for (int tries = 0;
       tries < 50 && shown.find(" of 40 programs\033[K") == std::string::npos;
       ++tries)
    shown += read_terminal(master, 100);
  EXPECT_EQ(shown.rfind("\rkvnx-report: ", 0), 0u) << shown;
  const std::string end = " of 40 programs\033[K";
  EXPECT_EQ(shown.substr(shown.size() - std::min(shown.size(), end.size())),
            end)
      << shown;
  ASSERT_EQ(kill(report, SIGINT), 0);
  int status = 0;
  ASSERT_EQ(waitpid(report, &status, 0), report);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_EQ(read_terminal(master, 100), "\r\033[K");
  EXPECT_TRUE(ended(paused));
  for (pid_t worker : workers)
    EXPECT_TRUE(ended(worker)) << worker;
  close(master);
}

// Path, size, mode and modification time of everything under `root`.
std::vector<std::string> snapshot(const std::string &root) {
  std::vector<std::string> lines;
  for (const auto &entry : fs::recursive_directory_iterator(root)) {
    struct stat info {};
    // lstat() describes a symbolic link itself and not its target. The access time is left out of
    // the line, because merely reading a file may change it.
    lstat(entry.path().c_str(), &info);
    lines.push_back(entry.path().string() + " " + std::to_string(info.st_size) +
                    " " + std::to_string(info.st_mode) + " " +
                    std::to_string(info.st_mtim.tv_sec) + "." +
                    std::to_string(info.st_mtim.tv_nsec));
  }
  // The order in which a directory is listed is not fixed, so two snapshots can be compared only
  // when sorted.
  std::sort(lines.begin(), lines.end());
  return lines;
}

TEST(ReportBinary, ItOnlyReads) {
  TempTree tree;
  write_all_cases(tree, "progs");
  const std::vector<std::string> before = snapshot(tree.root());
  // These settings name files without a directory, and the report runs in the tree's root. Had it
  // acted on any of them, the new file would appear in the second snapshot.
  for (const char *form : {"", "--json -s", "--csv"})
    run_report(tree.root(), std::string(form) + " progs", ">/dev/null",
               "KVNX_TRACE=trace.txt KVNX_DUMP=frames.bin KVNX_SOUND=out.wav");
  EXPECT_EQ(snapshot(tree.root()), before);
}

TEST(ReportBinary, HostileAndLargeTreesEnd) {
  TempTree tree;
  const std::string t = tree.path("t");
  for (int d = 0; d < 100; ++d)
    for (int f = 0; f < 200; ++f)
      tree.write("t/d" + std::to_string(d) + "/f" + std::to_string(f) +
                     (f % 10 == 0 ? ".EXE" : ".dat"),
                 std::string());
  ASSERT_EQ(symlink(".", (t + "/d0/loop").c_str()), 0);
  ASSERT_EQ(symlink("LOOP.EXE", (t + "/LOOP.EXE").c_str()), 0);
  ASSERT_EQ(symlink("/dev/zero", (t + "/ZERO.EXE").c_str()), 0);
  ASSERT_EQ(mkfifo((t + "/PIPE.EXE").c_str(), 0600), 0);
  const ReportRun run =
      run_report(tree.root(), "--csv t t/PIPE.EXE /dev/null", "", "");
  EXPECT_EQ(run.code, 4);
  const std::vector<std::string> lines = lines_of(run.out);
  // t/PIPE.EXE, named again after the walk met it, is one row.
  ASSERT_EQ(lines.size(), 1u + 2000 + 3 + 1);
  // A file that was never read has no kind; an empty one is not an MZ file.
  EXPECT_EQ(lines[1], "t/LOOP.EXE,error,unreadable,cannot follow the link: "
                      "Too many levels of symbolic links,,,,,,,,,,,,");
  EXPECT_EQ(lines[2], "t/PIPE.EXE,error,not_regular,not a regular file: a "
                      "FIFO,,,,,,,,,,,,");
  EXPECT_EQ(lines[3], "t/ZERO.EXE,error,not_regular,not a regular file: a "
                      "device,,,,,,,,,,,,");
  EXPECT_EQ(lines[4], "t/d0/f0.EXE,error,not_mz,ERROR: Invalid Target or "
                      "unknown Overlay Mgr.,,,,,,,,,,,not-mz,");
  EXPECT_EQ(lines.back(), "/dev/null,error,not_regular,not a regular file: a "
                          "device,,,,,,,,,,,,");
}

} // namespace
