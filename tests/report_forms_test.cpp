// kvnx-report's text forms and its search of the paths: JSON strings for
// any bytes, CSV fields, paths safe on a terminal, and which files a tree
// gives in which order.
#include <gtest/gtest.h>

#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "report/output_forms.h"
#include "report/error_reasons.h"
#include "report/program_walk.h"
#include "report/report_options.h"
#include "common/text_forms.h"
#include "tests/support/report_cases.h"

namespace {

// One input with the two texts expected of it: json is what json_string gives, terminal what
// shown_path gives. The word in what names the row when a check fails.
struct TextCase {
  const char *what;
  std::string bytes;
  std::string json;
  std::string terminal;
};

const TextCase text_cases[] = {
    {"plain", "A/B.EXE", "\"A/B.EXE\"", "A/B.EXE"},
    {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\"", "a\"b\\c"},
    {"controls", "a\nb\x1b[2J\x7f", "\"a\\u000ab\\u001b[2J\x7f\"", "a?b?[2J?"},
    {"valid UTF-8 kept", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
     "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\"",
     "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
    {"a byte that is no UTF-8", "x\xffy", "\"x\\u00ffy\"", "x?y"},
    {"a sequence cut short", "\xc3", "\"\\u00c3\"", "?"},
    {"an overlong form", "\xc0\xaf", "\"\\u00c0\\u00af\"", "??"},
    {"a surrogate", "\xed\xa0\x80", "\"\\u00ed\\u00a0\\u0080\"", "???"},
    {"past U+10FFFF", "\xf4\x90\x80\x80", "\"\\u00f4\\u0090\\u0080\\u0080\"",
     "????"},
    {"a C1 control in UTF-8", "\xc2\x9b", "\"\xc2\x9b\"", "??"},
};

TEST(ReportText, JsonStringsAndTerminalPathsOfAnyBytes) {
  for (const TextCase &c : text_cases) {
    EXPECT_EQ(json_string(c.bytes), c.json) << c.what;
    EXPECT_EQ(shown_path(c.bytes), c.terminal) << c.what;
  }
}

TEST(ReportText, CsvFieldsQuotedWhereTheyMustBe) {
  EXPECT_EQ(csv_field("a/b.EXE"), "a/b.EXE");
  EXPECT_EQ(csv_field("a,b"), "\"a,b\"");
  EXPECT_EQ(csv_field("say \"hi\""), "\"say \"\"hi\"\"\"");
  // Line breaks stay as raw bytes inside the quotes; only a quote is changed, by doubling it.
  EXPECT_EQ(csv_field("two\nlines\r"), "\"two\nlines\r\"");
}

// Whatever a message or an option holds, the table and the usage line
// show it as a path is shown.
TEST(ReportText, NoControlByteOfAMessageOrAnOptionReachesTheTerminal) {
  // The message holds an ESC and ends in a newline. Both become ?, so the newline in the text
  // sought below is the one that ends the table's row.
  const ProgramReport refused =
      refused_program("a.EXE", "x\x1b[2Jy\n", ErrorReason::failed);
  EXPECT_NE(form_program(OutputForm::table, refused, false)
                .find("a.EXE: x?[2Jy?\n"),
            std::string::npos);
  ReportOptions options;
  EXPECT_EQ(read_options({"--x\x1b[2J"}, options),
            "kvnx-report: unknown option \"--x?[2J\" (see kvnx-report --help)");
  // The value is what follows the letter j, here the single byte 07, so the error text shows one
  // ?.
  EXPECT_EQ(
      read_options({"-j\x07", "p"}, options),
      "kvnx-report: not a number of jobs: \"?\" (see kvnx-report --help)");
}

TEST(ReportText, NamesInCodePage437) {
  // ASCII stays as it is; 82h becomes the two UTF-8 bytes of U+00E9 and DBh the three of U+2588.
  EXPECT_EQ(cp437_text("AB\x82\xdb"), "AB\xc3\xa9\xe2\x96\x88");
  // The zero in the middle shows that the length given, not a terminator, ends the output.
  const uint8_t bytes[3] = {0x41, 0x00, 0xff};
  EXPECT_EQ(hex_bytes(bytes, 3), "4100ff");
}

struct ReasonCase {
  ErrorRecord ending; // msg_none: the run drew no message
  FileKind kind;
  // Decides between the two msg_none rows: old_dos when true, failed when false.
  bool dos_too_old;
  const char *word;
};

// Each of the panel's error records, and what the file was named before
// the run.
TEST(ReportReasons, EachEndingHasItsWord) {
  const FileKind mz = FileKind::other, no_mz = FileKind::not_mz;
  // The same ending can give two words by the file's kind: msg_read_target is truncated for mz but
  // not_mz for no_mz.
  const ReasonCase cases[] = {
      {msg_invalid_target, mz, false, "not_summer87"},
      {msg_invalid_target, no_mz, false, "not_mz"},
      {msg_read_target, mz, false, "truncated"},
      {msg_read_target, no_mz, false, "not_mz"},
      {msg_set_pointer, mz, false, "truncated"},
      {msg_open_target, mz, false, "unreadable"},
      {msg_no_memory, FileKind::summer87, false, "too_large"},
      {msg_invalid_symbol, mz, false, "invalid_symbol"},
      {msg_missing_overlay, mz, false, "missing_overlay"},
      {msg_syntax_error, mz, false, "failed"},
      {msg_none, mz, true, "old_dos"},
      {msg_none, mz, false, "failed"},
  };
  for (const ReasonCase &c : cases)
    EXPECT_STREQ(reason_word(reason_of_ending(c.ending, c.kind, c.dos_too_old)),
                 c.word)
        << int(c.ending);
}

// A file not run for what it is.
TEST(ReportReasons, EachKindThatIsNotRunHasItsWord) {
  // In the last row the kind is summer87, yet the word is packed: the kind alone does not settle
  // it.
  const std::pair<ProgramKind, const char *> cases[] = {
      {{FileKind::clipper5, Packer::none, "", ""}, "clipper5"},
      {{FileKind::foxbase, Packer::none, "", ""}, "foxbase"},
      {{FileKind::windows, Packer::none, "", ""}, "windows"},
      {{FileKind::other, Packer::pklite, "", ""}, "packed"},
      {{FileKind::summer87, Packer::lz91, "", "the packed data ends early"},
       "packed"},
  };
  for (const auto &[found, word] : cases)
    EXPECT_STREQ(reason_word(reason_of_kind(found)), word) << word;
}

// Passed to find_programs where no directory may fail. ADD_FAILURE marks the test as failed
// without ending it, so the search still runs to its end.
void no_directory_problem(const std::string &path, const std::string &) {
  ADD_FAILURE() << "a directory problem at " << path;
}

// Cuts the temporary root off each path, so the expected lines do not depend on where the tree was
// made. A path outside it, such as /dev/zero, stays whole.
std::vector<std::string> found_lines(const std::vector<FoundProgram> &found,
                                     const std::string &root) {
  std::vector<std::string> lines;
  for (const FoundProgram &f : found) {
    // rfind from position 0 can match only at the start, which makes this a prefix test.
    std::string path =
        f.path.rfind(root, 0) == 0 ? f.path.substr(root.size()) : f.path;
    lines.push_back(f.problem.empty() ? path : path + ": " + f.problem);
  }
  return lines;
}

TEST(ReportWalk, PathsInTheirOrderThenSortedNamesWithinADirectory) {
  TempTree tree;
  for (const char *name :
       {"b/Z.EXE", "b/a.exe", "b/sub/M.Exe", "b/B.EXE", "b/notes.txt", "b/EXE",
        "b/x.exe.bak", "a/ONE.EXE", "b/.hidden.EXE"})
    tree.write(name, std::string("x"));
  std::vector<FoundProgram> found;
  find_programs(
      {tree.path("b"), tree.path("a/ONE.EXE"), tree.path("b/notes.txt")}, found,
      no_directory_problem);
  // Names sort by byte value, so capitals precede small letters and sub follows a.exe. The file
  // EXE has no dot and x.exe.bak another ending, so the directory search leaves both out.
  const std::vector<std::string> expected = {
      "/b/.hidden.EXE", "/b/B.EXE",   "/b/Z.EXE",    "/b/a.exe",
      "/b/sub/M.Exe",   "/a/ONE.EXE", "/b/notes.txt"}; // a file named is taken
                                                       // whatever its name
  EXPECT_EQ(found_lines(found, tree.root()), expected);
}

TEST(ReportWalk, HostileTreesEndAndSayWhy) {
  TempTree tree;
  // Written first because it also creates the directory t, which the links below need.
  tree.write("t/REAL.EXE", std::string("x"));
  const std::string t = tree.path("t");
  ASSERT_EQ(symlink(".", (t + "/again").c_str()), 0); // a loop of dirs
  ASSERT_EQ(symlink("LOOP.EXE", (t + "/LOOP.EXE").c_str()), 0);
  ASSERT_EQ(symlink("gone", (t + "/GONE.EXE").c_str()), 0);
  // Sorts before REAL.EXE and leads to the same file, which is listed once, under the name met
  // first.
  ASSERT_EQ(symlink("REAL.EXE", (t + "/LINK.EXE").c_str()), 0);
  ASSERT_EQ(symlink("/dev/null", (t + "/NULL.EXE").c_str()), 0);
  // A plain open of a FIFO for reading waits for a writer, so a search that opened it would hang
  // here.
  ASSERT_EQ(mkfifo((t + "/PIPE.EXE").c_str(), 0600), 0);
  // A directory is not taken for a program by its name; being empty, it adds no line.
  ASSERT_EQ(mkdir((t + "/DIR.EXE").c_str(), 0700), 0);
  std::vector<FoundProgram> found;
  find_programs({t, "/dev/zero"}, found, no_directory_problem);
  const std::vector<std::string> expected = {
      "/t/GONE.EXE: cannot follow the link: No such file or directory",
      "/t/LINK.EXE",
      "/t/LOOP.EXE: cannot follow the link: Too many levels of symbolic links",
      "/t/NULL.EXE: not a regular file: a device",
      "/t/PIPE.EXE: not a regular file: a FIFO",
      "/dev/zero: not a regular file: a device"}; // REAL.EXE is LINK.EXE
  EXPECT_EQ(found_lines(found, tree.root()), expected);
}

// As du and find do: the path is an error of its own, the others are
// searched all the same.
TEST(ReportWalk, APathThatDoesNotExistIsAnErrorAndTheRestGoOn) {
  TempTree tree;
  tree.write("A.EXE", std::string("x"));
  ASSERT_EQ(symlink("gone", tree.path("dangling").c_str()), 0);
  // The last path names an existing file only if ".." is folded as text; the host looks up
  // "nothing" first and fails.
  for (const std::string &missing :
       {tree.path("nothing"), tree.path("A.EXE/below"), tree.path("dangling"),
        tree.path("nothing/../A.EXE")}) {
    std::vector<FoundProgram> found;
    find_programs({missing, tree.path("A.EXE")}, found, no_directory_problem);
    // A.EXE/below uses a regular file as a directory, hence ENOTDIR; the other three lack a name
    // on the way, hence ENOENT.
    const std::string error =
        strerror(missing.find("below") != std::string::npos ? ENOTDIR : ENOENT);
    EXPECT_EQ(found_lines(found, tree.root()),
              (std::vector<std::string>{missing.substr(tree.root().size()) +
                                            ": cannot find it: " + error,
                                        "/A.EXE"}));
  }
}

} // namespace
