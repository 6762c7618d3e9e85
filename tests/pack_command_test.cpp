// The built kvnx-pack end to end, in folders of real files: packed in place
// with the originals kept, written beside them with -o, checked without a
// write, its JSON read back by a real parser, its exit codes, and every
// refusal and failed write leaving each file's bytes and time as they were.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "platform/host/version.h"
#include "tests/support/file_contents.h"
#include "tests/support/report_cases.h"
#include "tests/support/shell_run.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Runs the built kvnx-pack on copies of real programs and checks its texts, exit codes and effect
// on the files. A PackCommand test fills its own tree from the corpus and calls run_pack; where
// files must stay as they were, state_of snapshots from before and after are compared. As the
// copies carry an old time, a file rewritten with the same bytes shows too. Refusals are
// table-driven: the same files are laid out for every row, and the row picks the command. The test
// of the command line itself needs no corpus and uses an empty folder.
struct PackRun {
  int code = -1;
  std::string out;
  std::string err;
};

// `kvnx-pack ARGS` in `dir` with a clean environment; `prefix` runs it
// through another command (as another user).
PackRun run_pack(const std::string &dir, const std::string &args,
                 const std::string &prefix = "") {
  // A tree of its own for the two output files, so that they do not show in a snapshot of `dir`.
  TempTree outputs;
  const std::string out = outputs.path("out"), err = outputs.path("err");
  // `env -i` leaves PATH alone of the caller's settings. The shell opens the output files before
  // `prefix` takes effect, so a command run as another user can still write to them.
  const std::string command = "cd '" + dir + "' && env -i PATH=\"$PATH\" " +
                              prefix + " " + KVNX_PACK_BINARY + " " + args +
                              " >" + out + " 2>" + err + " </dev/null";
  const int status = std::system(command.c_str());
  return PackRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1, file_text(out),
                 file_text(err)};
}

// Every file under a folder: its bytes and modification time.
struct FileState {
  Bytes bytes;
  int64_t mtime_ns;
  // Two snapshots are equal when they hold the same relative paths with the same bytes and times,
  // so an added or missing file counts as a change.
  bool operator==(const FileState &) const = default;
};
using FolderState = std::map<std::string, FileState>;

int64_t mtime_ns(const std::string &path) {
  struct stat status {};
  ::stat(path.c_str(), &status);
  return int64_t(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
}

// Folders are walked into but not recorded: an empty folder created by a run would not show here.
FolderState state_of(const std::string &dir) {
  FolderState state;
  for (const auto &entry : fs::recursive_directory_iterator(dir))
    if (entry.is_regular_file())
      state[fs::relative(entry.path(), dir).string()] =
          FileState{file_bytes(entry.path()), mtime_ns(entry.path())};
  return state;
}

// One level deep, folders included. Sorted, since the directory iterator gives no fixed order.
std::vector<std::string> names_in(const std::string &dir) {
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// 1 January 1990, 00:00 UTC, given to the copies so that a new time shows.
constexpr int64_t old_time_s = 631152000;

class PackCommand : public ::testing::Test {
protected:
  // A skip in SetUp keeps the test body from running, so the bodies can take the corpus as
  // present.
  void SetUp() override {
    corpus_ = KVNX_CORPUS_DIR;
    if (!fs::is_directory(corpus_))
      GTEST_SKIP() << "no corpus at " << corpus_ << " (../shared is absent)";
  }

  // A corpus file copied into the tree, writable, with an old time.
  void copy(const std::string &from, const std::string &to) {
    const Bytes bytes = file_bytes(corpus_ / from);
    tree_.write(to, bytes);
    // Set after the write, which itself gives the file the current time.
    const timespec times[2] = {{old_time_s, 0}, {old_time_s, 0}};
    ::utimensat(AT_FDCWD, tree_.path(to).c_str(), times, 0);
  }
  void copy_serie900(const std::string &dir) {
    for (const auto &entry : fs::directory_iterator(corpus_ / "G900"))
      copy("G900/" + entry.path().filename().string(),
           dir + "/" + entry.path().filename().string());
  }
  std::string path(const std::string &relative) { return tree_.path(relative); }

  fs::path corpus_;
  TempTree tree_;
};

TEST_F(PackCommand, PacksInPlaceKeepingTheOriginalUnderExk) {
  copy("SCCV.EXE", "SCCV.EXE");
  const FolderState before = state_of(tree_.root());
  const PackRun run = run_pack(tree_.root(), "SCCV.EXE");
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // A duplicate is worth 16 bytes here: 12 * 16 = 192 = 362544 - 362352.
  EXPECT_EQ(run.out, "SCCV.EXE: 440 entries, 12 duplicates removed, 362544 "
                     "-> 362352 bytes; the original kept as " +
                         path("SCCV.EXK") + "\n");
  EXPECT_EQ(names_in(tree_.root()),
            (std::vector<std::string>{"SCCV.EXE", "SCCV.EXK"}));
  // The backup matches in time as well as in bytes.
  EXPECT_EQ(state_of(tree_.root()).at("SCCV.EXK"), before.at("SCCV.EXE"));
  EXPECT_EQ(file_bytes(path("SCCV.EXE")).size(), 362352u);
  // Without --keep-time the packed file does not take over the old time.
  EXPECT_NE(mtime_ns(path("SCCV.EXE")), old_time_s * 1000000000);
}

// An LZEXE-packed program is packed as the program inside with --unpack,
// which the line says, since the output is then larger than the file.
TEST_F(PackCommand, UnpackWritesTheProgramInsideWithoutItsDuplicates) {
  copy("MC3ETQ/MC3EDT.EXE", "MC3EDT.EXE");
  const PackRun run = run_pack(tree_.root(), "--unpack -o OUT.EXE MC3EDT.EXE");
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, "MC3EDT.EXE: 88 entries, 8 duplicates removed, 84665 -> "
                     "168609 bytes (unpacked from LZEXE, so larger than the "
                     "file); written to OUT.EXE\n");
  // 168737 is the size of the unpacked program; 8 duplicates of 16 bytes off it give the 168609 in
  // the line above. The input keeps its 84665 bytes.
  EXPECT_EQ(file_bytes(path("OUT.EXE")).size(), 168737u - 8 * 16);
  EXPECT_EQ(file_bytes(path("MC3EDT.EXE")).size(), 84665u);
}

TEST_F(PackCommand, KeepTimeGivesThePackedFileTheOriginalsTime) {
  copy("TM.EXE", "tm.exe");
  const PackRun run = run_pack(tree_.root(), "--keep-time tm.exe");
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(mtime_ns(path("tm.exe")), old_time_s * 1000000000);
  // A lower-case name keeps a lower-case extension.
  EXPECT_EQ(names_in(tree_.root()),
            (std::vector<std::string>{"tm.exe", "tm.exk"}));
}

TEST_F(PackCommand, PacksAnOverlaidProgramAndEachOverlayThatChanges) {
  copy_serie900("G900");
  const FolderState before = state_of(tree_.root());
  const PackRun run = run_pack(tree_.root(), "G900/SERIE900.EXE");
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out.rfind("G900/SERIE900.EXE: 946 entries, 385 duplicates "
                          "removed, 259872 -> 253520 bytes",
                          0),
            0u)
      << run.out;
  // The line names every original's new name, the program's first.
  EXPECT_NE(run.out.find("; the originals kept as " +
                         path("G900/SERIE900.EXK") + ", " +
                         path("G900/G91RELA.OVK") + ", "),
            std::string::npos)
      << run.out;
  const FolderState after = state_of(tree_.root());
  EXPECT_EQ(after.size(), 12u);
  EXPECT_EQ(after.at("G900/SERIE900.EXK"), before.at("G900/SERIE900.EXE"));
  for (const char *overlay :
       {"G91RELA", "G91CADA", "G91IMPO", "G91EXPO", "G91MOVI"}) {
    const std::string name = std::string("G900/") + overlay;
    EXPECT_EQ(after.at(name + ".OVK"), before.at(name + ".OVL"));
    EXPECT_EQ(after.at(name + ".OVL").bytes.size(),
              before.at(name + ".OVL").bytes.size());
    EXPECT_NE(after.at(name + ".OVL").bytes, before.at(name + ".OVL").bytes);
  }
  // kvnx on the packed program: no duplicates left.
  const ShellRun shown =
      run_shell("cd '" + path("G900") +
                "' && KVNX_SCREEN=text KVNX_SOUND=off "
                "KVNX_PASS_NS=0 " KVNX_BINARY " SERIE900.EXE");
  EXPECT_EQ(shown.code, 0) << shown.out;
  EXPECT_NE(shown.out.find("InFile Symbol Count: 561    Duplicates: 0"),
            std::string::npos)
      << shown.out;
}

TEST_F(PackCommand, OutputLeavesTheProgramAsItIsWithOverlaysBesideOut) {
  copy_serie900("G900");
  fs::create_directories(path("packed"));
  const FolderState before = state_of(path("G900"));
  const PackRun run =
      run_pack(tree_.root(), "-o packed/SERIE900.EXE G900/SERIE900.EXE");
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(state_of(path("G900")), before);
  EXPECT_EQ(
      names_in(path("packed")),
      (std::vector<std::string>{"G91CADA.OVL", "G91EXPO.OVL", "G91IMPO.OVL",
                                "G91MOVI.OVL", "G91RELA.OVL", "SERIE900.EXE"}));
  EXPECT_EQ(file_bytes(path("packed/SERIE900.EXE")).size(), 253520u);
  // The line names the program's output first, then each overlay file.
  EXPECT_NE(run.out.find("; written to packed/SERIE900.EXE, "
                         "packed/G91RELA.OVL, packed/G91CADA.OVL"),
            std::string::npos)
      << run.out;
}

TEST_F(PackCommand, CheckAndNothingToPackWriteNothing) {
  copy("ESTO.EXE", "ESTO.EXE");
  const FolderState before = state_of(tree_.root());
  PackRun run = run_pack(tree_.root(), "--check ESTO.EXE");
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, "ESTO.EXE: 241 entries, 4 duplicates to remove, 212875 "
                     "-> 212811 bytes; nothing written (--check)\n");
  EXPECT_EQ(state_of(tree_.root()), before);
  // Packed once, the program has nothing more to pack.
  ASSERT_EQ(run_pack(tree_.root(), "-o PACKED.EXE ESTO.EXE").code, 0);
  // Taken after PACKED.EXE is written, since the next run must leave that file alone too. 241 - 4
  // = 237 entries remain in it.
  const FolderState packed = state_of(tree_.root());
  run = run_pack(tree_.root(), "PACKED.EXE");
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, "PACKED.EXE: 237 entries, nothing to pack\n");
  EXPECT_EQ(state_of(tree_.root()), packed);
}

TEST_F(PackCommand, JsonReadsBackWithAPythonParser) {
  if (!have_tool("python3"))
    GTEST_SKIP() << "python3 is not installed";
  copy_serie900("G900");
  copy("TM.EXE", "TM.EXE");
  tree_.write("NOTMZ.EXE", std::string("plain text\n"));
  // Outside tree_, so the result does not lie among the files being packed.
  TempTree scratch;
  // Each call runs the command afresh and prints one key in Python's notation, hence `True` and
  // the quoted list below.
  const auto field = [&](const std::string &args, const std::string &key) {
    scratch.write("result.json", run_pack(tree_.root(), args).out);
    return run_shell("python3 -c 'import json,sys; print(json.load(open(sys."
                     "argv[1]))[\"" +
                     key + "\"])' " + scratch.path("result.json"))
        .out;
  };
  const std::string checked = "--json --check G900/SERIE900.EXE";
  EXPECT_EQ(field(checked, "status"), "checked\n");
  EXPECT_EQ(field(checked, "duplicates"), "385\n");
  EXPECT_EQ(field(checked, "overlaid"), "True\n");
  // This call does pack TM.EXE, so it can be made only once: a second would find TM.EXK in place
  // and be refused.
  EXPECT_EQ(field("--json TM.EXE", "kept"), "['" + path("TM.EXK") + "']\n");
  EXPECT_EQ(field("--json NOTMZ.EXE", "reason"), "not_mz\n");
}

// A program with one byte of its code broken: the first opcode of its
// main procedure, at image offset 1Dh, made 00h.
Bytes with_invalid_opcode(Bytes bytes) {
  // The word at offset 8 of an MZ header is the header's size in 16-byte paragraphs, low byte
  // first. Bytes 20h 00h would give 32 * 16 = 512, so the byte broken would be at 512 + 29 = 541.
  // `bytes` is a copy; the caller's data stays whole.
  const size_t image = size_t(bytes[8] | bytes[9] << 8) * 16;
  bytes[image + 0x1D] = 0x00;
  return bytes;
}

// One row of the table below. `args` names files that ChangeNoFile lays out, and `name` ends up in
// the test's name.
struct CommandRefusal {
  const char *name;
  const char *args;
  int code;
  const char *complaint; // the start of standard error
};

// GoogleTest calls this to print a parameter; the row's name reads better than its raw bytes.
void PrintTo(const CommandRefusal &refusal, std::ostream *out) {
  *out << refusal.name;
}

const CommandRefusal refusals[] = {
    {"ExistingExk", "TM.EXE", 1,
     "kvnx-pack: TM.EXE: refused (backup_exists): "},
    {"ExistingOut", "-o OTHER.EXE TM.EXE", 1,
     "kvnx-pack: TM.EXE: refused (output_exists): "},
    {"OutAsDosSeesIt", "-o other.exe TM.EXE", 1,
     "kvnx-pack: TM.EXE: refused (output_exists): "},
    {"ExistingOverlayBesideOut", "-o SERIE900.EXE G900/SERIE900.EXE", 1,
     "kvnx-pack: G900/SERIE900.EXE: refused (output_exists): "},
    // The resident overlay's record names the program's own file.
    {"OverlaidOutputUnderAnotherName", "-o NEW.EXE G900/SERIE900.EXE", 1,
     "kvnx-pack: G900/SERIE900.EXE: refused (output_name): "},
    // DOS takes tm.exk for the TM.EXK that stands there.
    {"ExkAsDosSeesIt", "dos/tm.exe", 1,
     "kvnx-pack: dos/tm.exe: refused (backup_exists): /"},
    {"InvalidOpcode", "BROKEN.EXE", 1,
     "kvnx-pack: BROKEN.EXE: refused (invalid_opcode): opcode 00h"},
    {"Truncated", "HALF.EXE", 1, "kvnx-pack: HALF.EXE: refused (truncated): "},
    {"Clipper5", "AVISO.EXE", 1,
     "kvnx-pack: AVISO.EXE: refused (panel_error): AVISO.EXE is a Clipper "
     "5.3 program; Korvanex reads Summer '87 programs\n"},
    {"LzexePacked", "MC3EDT.EXE", 1,
     "kvnx-pack: MC3EDT.EXE: refused (lzexe_packed): "},
    {"Missing", "NONE.EXE", 1, "kvnx-pack: NONE.EXE: refused (unreadable): "},
};

class PackCommandRefusals
    : public PackCommand,
      public ::testing::WithParamInterface<CommandRefusal> {};

TEST_P(PackCommandRefusals, ChangeNoFile) {
  copy("TM.EXE", "TM.EXE");
  tree_.write("TM.EXK", std::string("kept before"));
  copy("TM.EXE", "dos/tm.exe");
  tree_.write("dos/TM.EXK", std::string("kept before"));
  tree_.write("OTHER.EXE", std::string("someone's"));
  copy_serie900("G900");
  tree_.write("G91RELA.OVL", std::string("someone's"));
  tree_.write("BROKEN.EXE",
              with_invalid_opcode(file_bytes(corpus_ / "TM.EXE")));
  Bytes half = file_bytes(corpus_ / "TM.EXE");
  half.resize(half.size() / 2);
  tree_.write("HALF.EXE", half);
  const fs::path aviso = corpus_.parent_path() / "near-misses/AVISO.EXE";
  if (fs::exists(aviso))
    tree_.write("AVISO.EXE", file_bytes(aviso));
  copy("MC3ETQ/MC3EDT.EXE", "MC3EDT.EXE");
  const FolderState before = state_of(tree_.root());
  const PackRun run = run_pack(tree_.root(), GetParam().args);
  EXPECT_EQ(run.code, GetParam().code);
  EXPECT_EQ(run.err.rfind(GetParam().complaint, 0), 0u) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(state_of(tree_.root()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Refused, PackCommandRefusals, ::testing::ValuesIn(refusals),
    [](const ::testing::TestParamInfo<CommandRefusal> &info) {
      // GoogleTest takes only letters, digits and underscores here.
      return std::string(info.param.name);
    });

// A folder the packed file cannot be written in: exit code 3, and nothing
// changed. As root, the command runs as nobody, whom the mode binds.
TEST_F(PackCommand, AnUnwritableFolderChangesNothing) {
  copy("TM.EXE", "locked/TM.EXE");
  fs::create_directories(path("out"));
  std::string as_other;
  // Root passes over the folder modes, so its writes would succeed.
  if (::geteuid() == 0) {
    if (!have_tool("setpriv"))
      GTEST_SKIP() << "as root, and no setpriv to run as another user";
    as_other = "setpriv --reuid=65534 --regid=65534 --clear-groups";
  }
  ::chmod(tree_.root().c_str(), 0755);
  ::chmod(path("locked/TM.EXE").c_str(), 0644);
  ::chmod(path("locked").c_str(), 0555);
  ::chmod(path("out").c_str(), 0555);
  const FolderState before = state_of(tree_.root());
  const PackRun in_place = run_pack(tree_.root(), "locked/TM.EXE", as_other);
  EXPECT_EQ(in_place.code, 3) << in_place.err;
  EXPECT_NE(in_place.err.find("cannot write in"), std::string::npos)
      << in_place.err;
  EXPECT_NE(in_place.err.find("nothing was changed"), std::string::npos);
  const PackRun output =
      run_pack(tree_.root(), "-o out/TM.EXE locked/TM.EXE", as_other);
  EXPECT_EQ(output.code, 3) << output.err;
  // The modes are given back below so that the tree can be removed. The checks since they were
  // taken away are EXPECTs, so a failed one still reaches that.
  EXPECT_EQ(state_of(tree_.root()), before);
  ::chmod(path("locked").c_str(), 0755);
  ::chmod(path("out").c_str(), 0755);
}

// A full standard output: after the program was packed, the files are
// packed, and the exit code and standard error say so; where nothing was
// written (--check), exit code 3 says that nothing was changed.
TEST_F(PackCommand, AFullStandardOutputSaysWhatWasDone) {
  const struct {
    const char *args;
    int code;
    const char *after; // the end of standard error
    std::vector<std::string> names;
  } cases[] = {{"TM.EXE", 4, "; TM.EXE was packed\n", {"TM.EXE", "TM.EXK"}},
               {"--check TM.EXE", 3, "\n", {"TM.EXE"}}};
  for (const auto &c : cases) {
    TempTree tree, outputs;
    tree.write("TM.EXE", file_bytes(corpus_ / "TM.EXE"));
    const ShellRun run =
        run_shell("(cd '" + tree.root() + "' && " + KVNX_PACK_BINARY + " " +
                  c.args + " >/dev/full 2>" + outputs.path("err") + ")");
    EXPECT_EQ(run.code, c.code) << c.args;
    EXPECT_EQ(file_text(outputs.path("err")),
              "kvnx-pack: standard output: cannot write in full: No space "
              "left on device" +
                  std::string(c.after))
        << c.args;
    EXPECT_EQ(names_in(tree.root()), c.names) << c.args;
  }
}

// A signal that comes while the files are moved into place (strace sends
// it at the rename) waits until they stand and the line is written; then
// it ends the command.
TEST_F(PackCommand, ASignalDuringTheMovesEndsTheCommandAfterItsLine) {
  if (!have_tool("strace"))
    GTEST_SKIP() << "strace is not installed";
  copy("TM.EXE", "TM.EXE");
  const PackRun run = run_pack(tree_.root(), "TM.EXE",
                               "strace -f -o /dev/null -e trace=rename "
                               "-e inject=rename:signal=SIGTERM");
  if (run.err.find("strace:") != std::string::npos)
    GTEST_SKIP() << "strace cannot trace here: " << run.err;
  EXPECT_EQ(run.code, 128 + SIGTERM) << run.err;
  EXPECT_EQ(run.out, "TM.EXE: 392 entries, 1 duplicate removed, 247120 -> "
                     "247104 bytes; the original kept as " +
                         path("TM.EXK") + "\n");
  EXPECT_EQ(names_in(tree_.root()),
            (std::vector<std::string>{"TM.EXE", "TM.EXK"}));
}

// A file without an extension is packed as itself, not as NOEXT.EXE.
TEST_F(PackCommand, AProgramWithoutAnExtensionIsTheFileItself) {
  copy("TM.EXE", "noext");
  const PackRun run = run_pack(tree_.root(), "noext");
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(names_in(tree_.root()),
            (std::vector<std::string>{"noext", "noext.EXK"}));
}

// What a killed run left: a journal and a temporary file, the set not yet
// committed. --check only says so; the next pack takes it back, says so,
// and packs.
TEST_F(PackCommand, TheNextRunTakesBackWhatAKilledRunLeft) {
  copy("TM.EXE", "TM.EXE");
  tree_.write(".TM.EXE.kvnx-pack", "kvnx-pack journal 1\nfile\t" +
                                       path("TM.EXE") + "\t" + path("TM.EXK") +
                                       "\t" + path(".TM.EXE.kvnx-pack-new") +
                                       "\t" + std::string(64, '0') + "\t" +
                                       std::string(64, '1') + "\nfiles\n");
  tree_.write(".TM.EXE.kvnx-pack-new", std::string("half a program"));
  const FolderState before = state_of(tree_.root());
  PackRun run = run_pack(tree_.root(), "--check TM.EXE");
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err.rfind("kvnx-pack: TM.EXE: refused (interrupted): ", 0), 0u)
      << run.err;
  EXPECT_EQ(state_of(tree_.root()), before);
  run = run_pack(tree_.root(), "TM.EXE");
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.err, "kvnx-pack: TM.EXE: an interrupted pack was undone: " +
                         path("TM.EXE") + " as they were\n");
  EXPECT_EQ(names_in(tree_.root()),
            (std::vector<std::string>{"TM.EXE", "TM.EXK"}));
}

// A committed journal whose files hold neither version (another program
// wrote the name since): the set can go neither way, so the command
// changes nothing, says so, keeps the journal and exits 5.
TEST_F(PackCommand, AJournalThatFitsNeitherWayIsLeftAndSaid) {
  tree_.write("TM.EXE", std::string("someone's since"));
  tree_.write(".TM.EXE.kvnx-pack",
              "kvnx-pack journal 1\nfile\t" + path("TM.EXE") + "\t" +
                  path("TM.EXK") + "\t" + path(".TM.EXE.kvnx-pack-new") + "\t" +
                  std::string(64, '0') + "\t" + std::string(64, '1') +
                  "\nfiles\ncommit\n");
  const FolderState before = state_of(tree_.root());
  const PackRun run = run_pack(tree_.root(), "--json TM.EXE");
  EXPECT_EQ(run.code, 5) << run.err;
  EXPECT_NE(run.out.find("\"status\": \"unfinished\""), std::string::npos)
      << run.out;
  EXPECT_NE(run.err.find("can be neither finished nor undone"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(state_of(tree_.root()), before);
}

struct Usage {
  const char *args;
  int code;
  const char *start; // of standard output, or of standard error for code 2
};

const Usage usages[] = {
    {"", 2, "kvnx-pack: no PROGRAM given (see kvnx-pack --help)"},
    {"--bogus X.EXE", 2, "kvnx-pack: unknown option \"--bogus\""},
    {"A.EXE B.EXE", 2, "kvnx-pack: one PROGRAM at a time, not 2"},
    {"X.EXE -o", 2, "kvnx-pack: -o needs a file name"},
    {"--help", 0, "Usage: kvnx-pack [OPTIONS] PROGRAM\n"},
    {"--version", 0, "kvnx-pack (Korvanex) " KVNX_VERSION "\n"},
};

TEST(PackCommandUsage, ExitCodesAndTexts) {
  TempTree dir;
  for (const Usage &usage : usages) {
    // The folder is empty: a wrong command line has to be answered with 2 before a missing PROGRAM
    // would give 1.
    const PackRun run = run_pack(dir.root(), usage.args);
    EXPECT_EQ(run.code, usage.code) << usage.args;
    const std::string &text = usage.code == 2 ? run.err : run.out;
    EXPECT_EQ(text.rfind(usage.start, 0), 0u) << usage.args << ": " << text;
  }
}

} // namespace
