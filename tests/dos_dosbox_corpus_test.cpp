// The minimised corpus of the whole-run fuzz target (tests/fuzz/run_corpus)
// and its kept findings (tests/regressions/run) run by KVNX.COM in DOSBox
// and by the host build on the same real files:
// the screen and the return code of each run must be identical. Each input
// is laid out as the emulated PC of the fuzz run sees it, the target and
// the files beside it, in a folder C:\Cnnnn of its own, with the settings
// DOSBox can stand for: the input's DOS version ("VER SET") and DOSBox's
// own country. Video mode 3 and the memory DOSBox has take the place of the
// input's (the host build gets its most, 600 KiB); the live screen and a
// failing country request have no DOSBox counterpart and are left out, and
// so is every file that DOS cannot hold, from both builds' folders. One
// DOSBox session runs every input. Where the two builds rightly differ the
// reason is named (rightful_difference); any other difference fails.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/dosbox_session.h"
#include "tests/support/file_contents.h"
#include "tests/support/pc_setup.h"
#include "tests/support/safety_checked_run.h"

#if !defined(KVNX_DOS_COM)
#define KVNX_DOS_COM ""
#define KVNX_DOS_SAVESCR ""
#endif

namespace {

const DosPrograms programs{KVNX_DOS_COM, KVNX_DOS_SAVESCR, KVNX_BINARY};
const fs::path run_corpus = fs::path(KVNX_SOURCE_DIR) / "tests/fuzz/run_corpus";
const fs::path kept_findings =
    fs::path(KVNX_SOURCE_DIR) / "tests/regressions/run";
constexpr const char *fuzz_dir = "/work";

// A character DOS allows in a file name, as DOSBox maps host names.
bool dos_name_char(char c) {
  const std::string others = "!#$%&'()-@^_`{}~";
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         (c >= '0' && c <= '9') || others.find(c) != std::string::npos;
}

// A name of at most eight characters, then at most three after a full
// stop: a host file of any other name is seen in DOSBox under another one.
bool is_dos_name(const std::string &name) {
  const size_t dot = name.find('.');
  const std::string base = name.substr(0, dot);
  const std::string extension =
      dot == std::string::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || extension.size() > 3 ||
      (dot != std::string::npos && extension.empty()))
    return false;
  for (char c : base + extension)
    if (!dos_name_char(c))
      return false;
  return true;
}

std::string folded(std::string path) {
  for (char &c : path)
    if (c >= 'a' && c <= 'z')
      c = char(c - 32);
  return path;
}

// The path below the fuzz run's folder, or "" for one outside it.
std::string inside_fuzz_dir(const std::string &path) {
  const std::string prefix = std::string(fuzz_dir) + "/";
  return path.rfind(prefix, 0) == 0 ? path.substr(prefix.size()) : "";
}

// Why a file of the fuzz run cannot be a real DOS file beside the others,
// or nothing.
std::string not_for_dos(const std::string &inside,
                        const MemoryFiles::Node &node,
                        const std::set<std::string> &laid_out) {
  if (node.fifo)
    return "a FIFO, which DOS has not (and DOSBox would wait on)";
  if (node.link)
    return "a symbolic link, which DOS has not";
  if (node.kind != HostFileKind::regular &&
      node.kind != HostFileKind::directory)
    return "neither a file nor a folder, which DOS cannot hold";
  for (size_t at = 0; at <= inside.size();) {
    const size_t slash = std::min(inside.find('/', at), inside.size());
    if (!is_dos_name(inside.substr(at, slash - at)))
      return "a name that is no DOS name (DOSBox would show another)";
    at = slash + 1;
  }
  if (laid_out.count(folded(inside)) != 0)
    return "a name that differs from another in letter case only";
  return "";
}

// The files of the run in `dir`, as the fuzz run has them in its folder,
// but those that DOS cannot hold: both builds run on the same files. The
// reasons for each file left out come back.
std::vector<std::string> lay_out(const MemoryFiles &files,
                                 const fs::path &dir) {
  fs::create_directory(dir);
  std::set<std::string> laid_out;
  std::vector<std::string> left_out;
  for (const auto &[path, node] : files.nodes()) {
    const std::string inside = inside_fuzz_dir(path);
    if (inside.empty())
      continue;
    const std::string reason = not_for_dos(inside, node, laid_out);
    if (!reason.empty()) {
      left_out.push_back(reason);
      continue;
    }
    laid_out.insert(folded(inside));
    const fs::path real = dir / inside;
    if (node.kind == HostFileKind::directory) {
      fs::create_directories(real);
      continue;
    }
    fs::create_directories(real.parent_path());
    write_file(real, *node.bytes);
    fs::last_write_time(
        real, fs::file_time_type::clock::from_sys(
                  std::chrono::sys_seconds{std::chrono::seconds{node.mtime}}));
    if (node.read_only)
      fs::permissions(real,
                      fs::perms::owner_write | fs::perms::group_write |
                          fs::perms::others_write,
                      fs::perm_options::remove);
  }
  return left_out;
}

struct CorpusCase {
  std::string input;                 // the corpus file
  std::vector<std::string> left_out; // why each file left out was
  std::string arguments;
  std::string dos_version;
  std::string tag; // Cnnnn: its folder and batch file
};

std::string command_line(const std::vector<std::string> &args) {
  std::string line;
  for (const std::string &arg : args)
    line += (line.empty() ? "" : " ") + arg;
  return line;
}

CorpusCase prepare_case(const fs::path &input, size_t index,
                        const fs::path &drive_c) {
  const std::vector<uint8_t> bytes = file_bytes(input);
  const PcSetup setup = setup_of(decode_run_input(bytes.data(), bytes.size()));
  CorpusCase c;
  c.input = input.filename().string();
  char tag[8];
  snprintf(tag, sizeof tag, "C%04zu", index);
  c.tag = tag;
  c.arguments = command_line(setup.args);
  c.dos_version = setup.env.at("KVNX_DOS_VERSION");
  c.left_out = lay_out(setup.files, drive_c / c.tag);
  return c;
}

// The host trace's DOS opens that failed, as their open mode and path.
std::vector<std::pair<std::string, std::string>>
failed_opens(const std::string &trace) {
  std::vector<std::pair<std::string, std::string>> opens;
  for (const std::string &line : lines_of(trace)) {
    const size_t quote = line.find('"');
    const size_t end = line.rfind('"');
    if (line.rfind("dos open ", 0) == 0 && quote != std::string::npos &&
        end > quote && line.substr(end) == "\" -> fail")
      opens.emplace_back(line.substr(9, 2),
                         line.substr(quote + 1, end - quote - 1));
  }
  return opens;
}

// The name DOS means by one name of a path: letter case aside, and a name
// whose only full stop is its last character has no extension ("B." is B).
std::string dos_meaning(const std::string &name) {
  const std::string meant = name.size() > 1 && name.find('.') == name.size() - 1
                                ? name.substr(0, name.size() - 1)
                                : name;
  return folded(meant);
}

// The entry of `dir` that the DOS name `name` finds, or "".
fs::path entry_found(const fs::path &dir, const std::string &name) {
  std::error_code error;
  for (const auto &entry : fs::directory_iterator(dir, error))
    if (folded(entry.path().filename().string()) == dos_meaning(name))
      return entry.path();
  return {};
}

// A regular file below the case's folder, found as DOS finds it from
// there, that its owner may not write.
bool is_read_only_file(const fs::path &dir, const std::string &dos_path) {
  fs::path found = dir;
  size_t at = 0;
  while (at <= dos_path.size() && !found.empty()) {
    const size_t end =
        std::min(dos_path.find_first_of("\\/", at), dos_path.size());
    const std::string name = dos_path.substr(at, end - at);
    if (!name.empty() && name != ".")
      found = entry_found(found, name);
    at = end + 1;
  }
  return !found.empty() && fs::is_regular_file(found) &&
         (fs::status(found).permissions() & fs::perms::owner_write) ==
             fs::perms::none;
}

// Why DOSBox and the emulated PC rightly differ on a case, seen from the
// host build's trace, or nothing: any other difference is a fault.
std::string rightful_difference(const std::string &trace, const fs::path &dir) {
  for (const auto &[mode, path] : failed_opens(trace))
    if ((mode == "02" || mode == "C2") && geteuid() == 0 &&
        is_read_only_file(dir, path))
      return "DOSBox, running as root, opens a read-only file for writing; "
             "DOS refuses it, as the emulated PC does";
  if (std::regex_search(trace, std::regex("dos alloc [0-9A-F]{4} -> fail")))
    return "DOSBox has some KiB more memory than the host build's 600 KiB";
  return "";
}

// The batch file of one case: in its folder, at its DOS version. The screen
// is cleared first, so that a run that draws nothing (under a DOS before
// 2.1) leaves it as blank as the emulated PC's video memory starts.
std::string case_batch(const CorpusCase &c) {
  return "@ECHO OFF\r\nCD \\" + c.tag + "\r\n" + ver_set_line(c.dos_version) +
         "CLS\r\n" +
         batch_run("C:\\KVNX.COM " + c.arguments, "",
                   "C:\\OUT\\" + c.tag + ".TXT", "C:\\OUT\\" + c.tag + ".BIN") +
         "CD \\\r\n";
}

class DosBoxCorpus : public ::testing::Test {
protected:
  void SetUp() override {
    skip_reason = dosbox_unavailable(programs);
    if (!skip_reason.empty())
      return;
    ASSERT_TRUE(fs::is_directory(run_corpus)) << run_corpus;
    ASSERT_TRUE(session.prepare(programs));
    fs::create_directory(session.drive_c / "B");
    fs::create_directory(session.drive_c / "OUT");
    fs::create_directory(session.work / "host");
    std::vector<fs::path> inputs;
    for (const fs::path &folder : {run_corpus, kept_findings})
      for (const auto &entry : fs::directory_iterator(folder))
        inputs.push_back(entry.path());
    std::sort(inputs.begin(), inputs.end());
    std::string body;
    for (const fs::path &input : inputs) {
      cases.push_back(prepare_case(input, cases.size(), session.drive_c));
      const CorpusCase &c = cases.back();
      write_file(session.drive_c / "B" / (c.tag + ".BAT"), case_batch(c));
      body += "CALL C:\\B\\" + c.tag + ".BAT\r\n";
    }
    session.run(body, "", 600);
  }

  void TearDown() override { session.finish(HasFailure()); }

  HostRun run_on_host(const CorpusCase &c) {
    const fs::path host = session.work / "host";
    return run_host(programs, session.drive_c / c.tag, c.arguments,
                    "KVNX_DRIVE_C='" + session.drive_c.string() +
                        "' KVNX_DOS_VERSION=" + c.dos_version +
                        " KVNX_COUNTRY='" + session.country +
                        "' KVNX_MEMORY=600 KVNX_TRACE='" +
                        (host / (c.tag + ".trace")).string() + "'",
                    host / (c.tag + ".frames"));
  }

  // What differs between the two runs of a case, or nothing.
  std::string compare(const CorpusCase &c) {
    const std::vector<uint8_t> dos_screen =
        file_bytes(session.drive_c / "OUT" / (c.tag + ".BIN"));
    const std::string dos_code =
        read_text(session.drive_c / "OUT" / (c.tag + ".TXT"));
    const HostRun host = run_on_host(c);
    std::string found;
    if (dos_code != std::to_string(host.return_code))
      found += "return code: DOS " + dos_code + ", host " +
               std::to_string(host.return_code) + "\n";
    if (dos_screen != host.screen)
      found += differences(dos_screen, host.screen) + "DOS screen:\n" +
               screen_text(dos_screen) + "host screen:\n" +
               screen_text(host.screen);
    return found;
  }

  std::string skip_reason;
  DosBoxSession session;
  std::vector<CorpusCase> cases;
};

TEST_F(DosBoxCorpus, ScreenAndReturnCodeMatchTheHostBuild) {
  if (!skip_reason.empty())
    GTEST_SKIP() << skip_reason;
  ASSERT_EQ(session.status, 0)
      << "DOSBox failed or timed out; see " << (session.work / "dosbox.log");
  ASSERT_FALSE(session.country.empty()) << "SAVESCR /I wrote no country";
  std::map<std::string, int> left_out;
  int known = 0;
  for (const CorpusCase &c : cases) {
    for (const std::string &reason : c.left_out)
      ++left_out[reason];
    const std::string found = compare(c);
    if (found.empty())
      continue;
    const std::vector<uint8_t> trace =
        file_bytes(session.work / "host" / (c.tag + ".trace"));
    const std::string reason = rightful_difference({trace.begin(), trace.end()},
                                                   session.drive_c / c.tag);
    if (!reason.empty()) {
      ++known;
      std::cout << c.input << " differs, as it should: " << reason << "\n";
      continue;
    }
    ADD_FAILURE() << c.input << " (" << c.tag << ", DOS " << c.dos_version
                  << ", KVNX " << c.arguments << ")\n"
                  << found;
  }
  std::cout << cases.size() << " inputs run in DOSBox and on the host, "
            << known << " of them rightly different\n";
  for (const auto &[reason, count] : left_out)
    std::cout << count << " files left out: " << reason << "\n";
  EXPECT_FALSE(cases.empty());
  if (HasFailure())
    ADD_FAILURE() << "the files are kept in " << session.work;
}

} // namespace
