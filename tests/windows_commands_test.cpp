// The three commands as built for Windows, started as a Windows user
// starts them: paths with drive letters and backslashes, paths longer than
// 260 characters, names Windows keeps for devices, lists written with
// CR LF, the read-only attribute, a file another program holds open, a
// worker ended or stopped from outside and a reader that leaves early.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <filesystem>
#include <map>
#include <thread>

#include "platform/host/windows_command_line.h"
#include "platform/host/windows_paths.h"
#include "tests/fixtures/clipper_fixture.h"
#include "tests/support/file_contents.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// A command's end as the tests compare it. `code` keeps DWORD(-1) when the process could not be
// started, so an expected 0 or 5 never matches by accident.
struct Ran {
  DWORD code = DWORD(-1);
  std::string out, err;
};

// This process's environment with `set` added (an empty value removes).
std::wstring environment_with(const std::map<std::string, std::string> &set) {
  std::map<std::wstring, std::wstring> vars;
  wchar_t *block = GetEnvironmentStringsW();
  // The block is a row of null-terminated strings closed by an empty one, so each step skips a
  // string and its null, and the loop stops at the empty string.
  for (const wchar_t *at = block; *at; at += wcslen(at) + 1) {
    const std::wstring line = at;
    // The search starts at 1 because Windows keeps entries whose name itself begins with an equals
    // sign: "=C:=C:\work" gives the name "=C:" and the value "C:\work". A search from 0 would give
    // an empty name.
    const size_t equals = line.find(L'=', 1);
    if (equals != std::wstring::npos)
      vars[line.substr(0, equals)] = line.substr(equals + 1);
  }
  FreeEnvironmentStringsW(block);
  for (const auto &[name, value] : set) {
    if (value.empty())
      vars.erase(wide_of(name));
    else
      vars[wide_of(name)] = wide_of(value);
  }
  std::wstring out;
  for (const auto &[name, value] : vars)
    out += name + L"=" + value + L'\0';
  // Every entry already ends in its own null; this further one is the empty string that closes the
  // block for CreateProcessW.
  return out + L'\0';
}

// Reads until the pipe breaks, which happens only when the last write handle is closed. A write
// end left open anywhere, in this process too, would keep this loop waiting.
std::string read_all(HANDLE from) {
  std::string bytes;
  char block[4096];
  DWORD got = 0;
  while (ReadFile(from, block, sizeof block, &got, nullptr) && got > 0)
    bytes.append(block, got);
  return bytes;
}

// A command that may still be running, with the read ends of its two pipes. These handles belong
// to the caller until `finish` closes them, so each Started goes through `finish` once.
struct Started {
  PROCESS_INFORMATION process{};
  HANDLE out = nullptr, err = nullptr;
};

// Starts the command and returns without waiting, so that a test can act on it or its workers
// while it runs; `finish` then collects the output and the exit code. An empty `cwd` means this
// process's own folder.
Started start(const std::string &program, const std::vector<std::string> &args,
              const std::map<std::string, std::string> &env,
              const fs::path &cwd) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE out_read, out_write, err_read, err_write;
  CreatePipe(&out_read, &out_write, &inherit, 0);
  CreatePipe(&err_read, &err_write, &inherit, 0);
  // The pipes were made inheritable for the sake of their write ends. The read ends must stay out
  // of the child: if it held one itself, closing ours would not break the pipe, and a reader that
  // has left could not be noticed.
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
  // Standard input is the null device, so a command that reads it meets the end of the file at
  // once instead of waiting on the console.
  HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ, &inherit,
                          OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW info{};
  info.cb = sizeof info;
  info.dwFlags = STARTF_USESTDHANDLES;
  info.hStdInput = in;
  info.hStdOutput = out_write;
  info.hStdError = err_write;
  // Windows passes one command line, not a list, so each part is quoted by itself. The program
  // comes first: with no application name given below, CreateProcessW takes it from here.
  std::wstring line = quoted_argument(wide_of(program));
  for (const std::string &arg : args)
    line += L" " + quoted_argument(wide_of(arg));
  std::wstring environment = environment_with(env);
  const std::wstring dir = cwd.wstring();
  Started started;
  // CreateProcessW may write into the command line, hence `data()` of a string that is not const.
  // The Unicode flag is needed because the environment block holds wide characters.
  const BOOL made = CreateProcessW(
      nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
      environment.data(), dir.empty() ? nullptr : dir.c_str(), &info,
      &started.process);
  // The child has its own copies by now. Ours must go before anything is read, or `read_all` would
  // never see the end of either pipe.
  CloseHandle(in);
  CloseHandle(out_write);
  CloseHandle(err_write);
  started.out = out_read;
  started.err = err_read;
  // A null process handle is how `finish` knows that there is nothing to wait for; the pipes are
  // still there to be read and closed.
  if (!made)
    started.process.hProcess = nullptr;
  return started;
}

// Waits for the command's end and closes every handle in `started`. The wait has no limit, so a
// command that never ends holds the test up.
Ran finish(Started &started) {
  Ran ran;
  // Both pipes are emptied at the same time. Read one after the other, a child that filled
  // standard error while we waited on standard output would block, and neither side would go on.
  std::thread errors([&] { ran.err = read_all(started.err); });
  ran.out = read_all(started.out);
  errors.join();
  CloseHandle(started.out);
  CloseHandle(started.err);
  if (started.process.hProcess) {
    // The wait comes after the reading: a child with more output than the pipe holds cannot exit
    // until someone has read it.
    WaitForSingleObject(started.process.hProcess, INFINITE);
    GetExitCodeProcess(started.process.hProcess, &ran.code);
    CloseHandle(started.process.hProcess);
    CloseHandle(started.process.hThread);
  }
  return ran;
}

Ran run(const std::string &program, const std::vector<std::string> &args,
        const std::map<std::string, std::string> &env = {},
        const fs::path &cwd = {}) {
  Started started = start(program, args, env, cwd);
  return finish(started);
}

// With the text screen the figures come on standard output, where the tests look for lines such as
// "InFile: PROG.EXE".
const std::map<std::string, std::string> quiet = {{"KVNX_SCREEN", "text"},
                                                  {"KVNX_SOUND", "off"}};

// A program with repeated entries, as the report reads it.
std::vector<uint8_t> synthetic_program() {
  fixture::Options options;
  options.table = fixture::modules_table(
      {{fixture::named("MAIN"), fixture::named("ALPHA", 0x0100, 0x10)},
       {fixture::named("UTIL"), fixture::named("ALPHA", 0x0100, 0x10)}});
  return fixture::build(options).bytes;
}

// A real program that kvnx-pack packs; empty where the corpus is absent.
std::vector<uint8_t> packable_program() {
  // Read from disk once for the whole test program; each call hands out a copy, so a test may
  // change its own.
  static const std::vector<uint8_t> bytes =
      file_bytes(fs::path(KVNX_CORPUS_DIR) / "ESTO.EXE");
  return bytes;
}

// A macro because GTEST_SKIP returns from the function it stands in: inside a helper it would
// leave the helper and let the test run on. It stands first in a test, before any files are made.
#define NEEDS_THE_CORPUS()                                                     \
  if (packable_program().empty())                                              \
  GTEST_SKIP() << "no corpus at " KVNX_CORPUS_DIR

// Counts line ends, so a last line without one is not counted.
size_t lines_in(const std::string &text) {
  return size_t(std::count(text.begin(), text.end(), '\n'));
}

TEST(WindowsCommands, PathsInWindowsFormNameTheProgram) {
  NEEDS_THE_CORPUS();
  const ScratchDir scratch("win_paths");
  const fs::path dir = scratch.path() / "G900";
  fs::create_directories(dir);
  fs::create_directories(scratch.path() / "sub");
  ASSERT_TRUE(write_file(dir / "PROG.EXE", packable_program()));
  const std::string back = (dir / "PROG.EXE").string();
  const std::string forward = (dir / "PROG.EXE").generic_string();
  const std::string relative = "..\\G900\\PROG.EXE";
  struct Case {
    // Only the relative path depends on `cwd`: from "sub", "..\G900\PROG.EXE" climbs to the
    // scratch folder and down again. The report must repeat each path as it was typed.
    std::string arg;
    fs::path cwd;
  } cases[] = {{back, {}}, {forward, {}}, {relative, scratch.path() / "sub"}};
  for (const Case &c : cases) {
    const Ran kvnx = run(KVNX_BINARY, {c.arg}, quiet, c.cwd);
    EXPECT_EQ(kvnx.code, 0u) << c.arg << kvnx.err;
    EXPECT_NE(kvnx.out.find("InFile: PROG.EXE"), std::string::npos) << c.arg;
    const Ran report = run(KVNX_REPORT_BINARY, {"--csv", c.arg}, {}, c.cwd);
    EXPECT_EQ(report.code, 0u) << c.arg << report.err;
    EXPECT_NE(report.out.find(c.arg), std::string::npos) << report.out;
  }
  // A folder named with backslashes is walked, and its rows say so.
  const Ran walk = run(KVNX_REPORT_BINARY, {"--csv", dir.string()});
  EXPECT_NE(walk.out.find(back), std::string::npos) << walk.out;
  const Ran packed = run(KVNX_PACK_BINARY, {"--check", back});
  EXPECT_EQ(packed.code, 0u) << packed.err;
}

// The bare "CON" and a full path ending in COM1.EXE are both refused: neither a folder before the
// name nor an extension after it makes it an ordinary file. Each command has its own exit status
// for this: 4 for the report, 2 for kvnx and 1 for the packer.
TEST(WindowsCommands, NamesKeptForDevicesAreRefused) {
  NEEDS_THE_CORPUS();
  const ScratchDir scratch("win_devices");
  const std::string com1 = (scratch.path() / "COM1.EXE").string();
  for (const std::string &name : {std::string("CON"), com1}) {
    const Ran report = run(KVNX_REPORT_BINARY, {name});
    EXPECT_EQ(report.code, 4u) << name; // a path not read
    EXPECT_NE(report.err.find("a name Windows keeps for a device"),
              std::string::npos)
        << report.err;
  }
  const Ran kvnx = run(KVNX_BINARY, {com1}, quiet);
  EXPECT_EQ(kvnx.code, 2u);
  EXPECT_EQ(kvnx.err,
            "kvnx: " + com1 + ": a name Windows keeps for a device\n");
  const Ran pack = run(KVNX_PACK_BINARY, {com1});
  EXPECT_EQ(pack.code, 1u) << pack.out << pack.err;
  EXPECT_FALSE(fs::exists(scratch.path() / "COM1.EXK"));

  // A good program is needed from here on, so that the refusal of "-o NUL.EXE" can only come from
  // the output's name.
  ASSERT_TRUE(write_file(scratch.path() / "PROG.EXE", packable_program()));
  // A pack written to NUL would be lost and still said to be written.
  const std::string prog = (scratch.path() / "PROG.EXE").string();
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"CON"},
        std::vector<std::string>{"-o", "NUL.EXE", prog}}) {
    const Ran refused = run(KVNX_PACK_BINARY, args);
    EXPECT_EQ(refused.code, 1u) << args[0] << refused.out;
    EXPECT_NE(refused.err.find(": a name Windows keeps for a device"),
              std::string::npos)
        << refused.err;
  }
  EXPECT_EQ(file_bytes(scratch.path() / "PROG.EXE"), packable_program());

  std::map<std::string, std::string> env = quiet;
  env["KVNX_TRACE"] = "CON";
  const Ran console = run(KVNX_BINARY, {"PROG"}, env, scratch.path());
  EXPECT_EQ(console.code, 2u) << console.err;
  env["KVNX_TRACE"] = "NUL"; // the null device takes it, as /dev/null does
  const Ran null = run(KVNX_BINARY, {"PROG"}, env, scratch.path());
  EXPECT_EQ(null.code, 0u) << null.err;
}

TEST(WindowsCommands, AListWithCrLfLineEndsNamesItsPrograms) {
  const ScratchDir scratch("win_list");
  ASSERT_TRUE(write_file(scratch.path() / "A.EXE", synthetic_program()));
  ASSERT_TRUE(write_file(scratch.path() / "B.EXE", synthetic_program()));
  ASSERT_TRUE(write_file(scratch.path() / "list.txt",
                         std::string("A.EXE\r\nB.EXE\r\n")));
  // A CR kept as part of the name would ask for "A.EXE" with a CR behind it, which is not there.
  // The names have no folder, so the command is started in the scratch folder.
  const Ran report =
      run(KVNX_REPORT_BINARY, {"--csv", "--files-from", "list.txt"}, {},
          scratch.path());
  EXPECT_EQ(report.code, 0u) << report.err;
  EXPECT_EQ(lines_in(report.out), 3u) << report.out; // the header and two
}

TEST(WindowsCommands, PathsLongerThan260Characters) {
  NEEDS_THE_CORPUS();
  const ScratchDir scratch("win_long");
  fs::path deep = scratch.path();
  // Each step adds 41 characters, a separator and 40 letters, so the folder alone ends between 300
  // and 340: from 60 characters, six steps give 306.
  while (deep.string().size() < 300)
    deep /= std::string(40, 'd');
  // The prefix lifts the length limit for the test's own file calls. The commands are given the
  // plain path without it, so they have to cope with the length themselves.
  const std::wstring prefixed = L"\\\\?\\" + deep.wstring();
  ASSERT_TRUE(fs::create_directories(prefixed));
  ASSERT_TRUE(write_file(prefixed + L"\\PROG.EXE", packable_program()));
  const std::string program = (deep / "PROG.EXE").string();
  const Ran report =
      run(KVNX_REPORT_BINARY, {"--csv", scratch.path().string()});
  EXPECT_EQ(report.code, 0u) << report.err;
  EXPECT_NE(report.out.find(program), std::string::npos) << report.out;
  const Ran pack = run(KVNX_PACK_BINARY, {program});
  EXPECT_EQ(pack.code, 0u) << pack.out << pack.err;
  EXPECT_TRUE(fs::exists(prefixed + L"\\PROG.EXK"));
  const Ran kvnx = run(KVNX_BINARY, {program}, quiet);
  EXPECT_EQ(kvnx.code, 0u) << kvnx.err;
}

// The structure starts zeroed, so a file that cannot be looked up gives time 0, which matches no
// date set by a test.
FILETIME file_time(const fs::path &path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
  return data.ftLastWriteTime;
}

TEST(WindowsCommands, PackKeepsTheReadOnlyAttributeAndTheTime) {
  NEEDS_THE_CORPUS();
  const ScratchDir scratch("win_attributes");
  const fs::path program = scratch.path() / "PROG.EXE";
  ASSERT_TRUE(write_file(program, packable_program()));
  HANDLE file = CreateFileW(program.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  FILETIME old{};
  old.dwHighDateTime = 0x01A00000; // a day in 1996
  SetFileTime(file, nullptr, nullptr, &old);
  CloseHandle(file);
  SetFileAttributesW(program.c_str(), FILE_ATTRIBUTE_READONLY);

  const Ran pack = run(KVNX_PACK_BINARY, {"--keep-time", program.string()});
  EXPECT_EQ(pack.code, 0u) << pack.out << pack.err;
  for (const char *name : {"PROG.EXE", "PROG.EXK"}) {
    const fs::path path = scratch.path() / name;
    EXPECT_TRUE(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_READONLY)
        << name;
    // Only the high half is compared. One step of it is about 429 seconds, so a small rounding in
    // the low half goes unnoticed, while the time of the packing itself would not.
    EXPECT_EQ(file_time(path).dwHighDateTime, old.dwHighDateTime) << name;
    // Windows refuses to delete a read-only file, so the attribute is taken off once checked, and
    // the scratch folder can be cleared.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  // The packed program takes the place of the old one under the same name, so PROG.EXE itself must
  // have shrunk.
  EXPECT_LT(file_bytes(program).size(), packable_program().size());
}

TEST(WindowsCommands, PackRefusesAFileAnotherProgramHolds) {
  NEEDS_THE_CORPUS();
  const ScratchDir scratch("win_in_use");
  const fs::path program = scratch.path() / "PROG.EXE";
  ASSERT_TRUE(write_file(program, packable_program()));
  // As a virus scanner holds a file: read, and shared with no one.
  HANDLE held = CreateFileW(program.c_str(), GENERIC_READ, FILE_SHARE_READ,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const Ran pack = run(KVNX_PACK_BINARY, {program.string()});
  CloseHandle(held);
  EXPECT_NE(pack.code, 0u) << pack.out;
  EXPECT_NE(pack.err.find("nothing was changed"), std::string::npos)
      << pack.err;
  EXPECT_EQ(file_bytes(program), packable_program());
  EXPECT_FALSE(fs::exists(scratch.path() / "PROG.EXK"));
  // The whole folder is listed, so that a temporary file left behind under any name is found too.
  std::vector<std::string> left;
  for (const auto &entry : fs::directory_iterator(scratch.path()))
    left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"PROG.EXE"});
}

// The processes whose parent is `parent`.
std::vector<DWORD> children_of(DWORD parent) {
  std::vector<DWORD> children;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry{};
  // The size must be set before the first call, which fails without it.
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry))
    if (entry.th32ParentProcessID == parent)
      children.push_back(entry.th32ProcessID);
  CloseHandle(snapshot);
  return children;
}

// The first worker of `report` seen within a few seconds, 0 if none.
DWORD first_worker(const Started &report) {
  for (int tries = 0; tries < 5000; ++tries) {
    // The report's process handle is still open, so its id cannot have passed to another process,
    // even if the report has already ended.
    const std::vector<DWORD> children = children_of(report.process.dwProcessId);
    if (!children.empty())
      return children.front();
    Sleep(1);
  }
  return 0;
}

// Every thread of the process stopped, as a debugger stops it.
void suspend(DWORD process) {
  // A thread snapshot covers the whole system whatever process id it is given, hence the check of
  // each thread's owner below.
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more;
       more = Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == process)
      if (HANDLE thread =
              OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID)) {
        // The suspension outlasts the handle closed next: nothing here resumes the thread, so the
        // process stays stopped until it is ended.
        SuspendThread(thread);
        CloseHandle(thread);
      }
  CloseHandle(snapshot);
}

// ASSERT_TRUE needs a function that returns void, and leaves only this one: after a failed write
// the test is marked failed but goes on.
void write_programs(const ScratchDir &scratch, int count) {
  for (int i = 0; i < count; ++i)
    ASSERT_TRUE(write_file(scratch.path() / ("P" + std::to_string(i) + ".EXE"),
                           synthetic_program()));
}

// At every -j there are workers, and one ended from outside is followed by
// a fresh one that makes its program's part again.
TEST(WindowsCommands, AWorkerEndedFromOutsideLosesNoProgram) {
  const ScratchDir scratch("win_workers");
  constexpr int programs = 60;
  write_programs(scratch, programs);
  for (const char *jobs : {"-j1", "-j4"}) {
    Started report = start(KVNX_REPORT_BINARY,
                           {jobs, "--csv", scratch.path().string()}, {}, {});
    ASSERT_NE(report.process.hProcess, nullptr);
    const DWORD child = first_worker(report);
    // When no worker was seen `child` is 0, which OpenProcess refuses; `killed` is then false, and
    // the report is still waited for before the test complains.
    HANDLE worker = OpenProcess(PROCESS_TERMINATE, FALSE, child);
    const bool killed = worker && TerminateProcess(worker, 9);
    if (worker)
      CloseHandle(worker);
    const Ran ran = finish(report);
    EXPECT_TRUE(killed) << jobs << ": no worker was seen";
    EXPECT_EQ(ran.code, 0u) << jobs << ran.err;
    EXPECT_EQ(lines_in(ran.out), size_t(programs) + 1) << jobs; // and header
    // No row may speak of an error: the program that the ended worker had in hand must have been
    // analysed again, not just reported as lost.
    EXPECT_EQ(ran.out.find("error"), std::string::npos) << ran.out;
  }
}

// A worker that stops answering is ended after --timeout: its program's
// row says so, every other row is there, and the exit status is 5. The
// worker is stopped a while after it is seen: one stopped before it says
// it is ready is never given a program, and one stopped once the work is
// done is never waited for, so a few moments are tried.
TEST(WindowsCommands, AWorkerThatHangsIsEndedAfterTheTimeout) {
  const ScratchDir scratch("win_timeout");
  // Enough work to keep two workers busy through the delays tried below.
  constexpr int programs = 1000;
  write_programs(scratch, programs);
  bool timed_out = false;
  for (DWORD delay : {200u, 100u, 50u, 25u, 400u}) {
    Started report = start(
        KVNX_REPORT_BINARY,
        {"-j2", "--timeout", "1", "--csv", scratch.path().string()}, {}, {});
    ASSERT_NE(report.process.hProcess, nullptr);
    const DWORD child = first_worker(report);
    ASSERT_NE(child, 0u) << "no worker was seen";
    Sleep(delay);
    suspend(child);
    const Ran ran = finish(report);
    // Holds whether or not the timeout struck, since the program that hung still gets its row:
    // 1000 rows and the header make 1001 lines.
    EXPECT_EQ(lines_in(ran.out), size_t(programs) + 1) << delay;
    if (ran.code == 0)
      continue; // stopped too early or too late: no program was waiting
    EXPECT_EQ(ran.code, 5u) << ran.err;
    EXPECT_NE(ran.err.find("its analysis took longer than 1 second "
                           "(--timeout) (timed_out)"),
              std::string::npos)
        << ran.err;
    // Exactly one error, because only one worker was stopped and it had one program in hand.
    EXPECT_NE(ran.err.find("1 of 1000 programs ended in an error: 1 timed_out"),
              std::string::npos)
        << ran.err;
    timed_out = true;
    break;
  }
  EXPECT_TRUE(timed_out) << "no stopped worker was ever waited for";
}

TEST(WindowsCommands, AReaderThatLeavesEarlyEndsTheReportQuietly) {
  const ScratchDir scratch("win_reader");
  for (int i = 0; i < 20; ++i)
    ASSERT_TRUE(write_file(scratch.path() / ("P" + std::to_string(i) + ".EXE"),
                           synthetic_program()));
  Started report =
      start(KVNX_REPORT_BINARY, {"-j1", scratch.path().string()}, {}, {});
  CloseHandle(report.out); // the reader is gone before the report writes
  // The null device stands in for the closed pipe: `finish` reads an immediate end from it and has
  // a valid handle to close.
  report.out = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, 0, nullptr);
  const Ran ran = finish(report);
  // The failed write shows only in the exit status 3; standard error stays empty.
  EXPECT_EQ(ran.code, 3u);
  EXPECT_EQ(ran.err, "");
}

} // namespace
