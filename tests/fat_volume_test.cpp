// Programs on FAT volumes, where programs of this age live: FAT and exFAT
// ignore letter case, so a file is found under any spelling and is one
// file under all of them, and they keep no permission bits and take no
// hard links. The built kvnx, kvnx-report and kvnx-pack, on the real
// programs copied onto a small image at test time, must do there what
// they do in an ordinary folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <set>

#include "tests/support/fat_volume.h"
#include "tests/support/file_contents.h"
#include "tests/support/pc_setup.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/shell_run.h"

// Shown in test listings by its name, not as raw bytes.
void PrintTo(FatKind kind, std::ostream *out) {
  *out << (kind == FatKind::fat ? "FAT" : "exFAT");
}

namespace {

namespace fs = std::filesystem;

// 1 January 1990, 00:00 UTC: both copies of a program get it, so that the
// panel's date and time are the same on both volumes.
constexpr time_t copy_time_s = 631152000;

std::string lower(std::string text) {
  for (char &c : text)
    c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::vector<std::string> sorted_lines(const std::string &text) {
  std::vector<std::string> lines = lines_of(text);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The names in a folder, in lower case and sorted.
std::set<std::string> lower_names_in(const fs::path &dir) {
  std::set<std::string> names;
  for (const auto &entry : fs::directory_iterator(dir))
    names.insert(lower(entry.path().filename().string()));
  return names;
}

const char *volume_name(FatKind kind) {
  return kind == FatKind::fat ? "Fat" : "Exfat";
}

// A volume of one kind with the corpus programs laid out on it, and an
// ordinary folder beside it holding the same programs.
class OnFatVolume {
protected:
  // Why the test cannot run on a volume of this kind, or "".
  std::string open_volume(FatKind kind) {
    if (!fs::exists(corpus_))
      return "no corpus at " + corpus_.string() + " (../shared is absent)";
    if (plain_.path().empty() || outputs_.path().empty())
      return "no scratch folders";
    fat_ = std::make_unique<FatVolume>(kind);
    if (!fat_->missing().empty())
      return std::string("no ") + volume_name(kind) +
             " volume to test on: " + fat_->missing();
    return "";
  }

  // The corpus program or folder `from` onto the volume as `to`, each
  // name in it spelt in lower case where `lower_case`, and into the
  // ordinary folder as the corpus has it.
  void lay_out(const std::string &from, const std::string &to,
               bool lower_case) {
    const fs::path source = corpus_ / from;
    if (fs::is_directory(source)) {
      for (const auto &entry : fs::directory_iterator(source)) {
        const std::string name = entry.path().filename().string();
        lay_out(from + "/" + name, to + "/" + (lower_case ? lower(name) : name),
                lower_case);
      }
      return;
    }
    ASSERT_TRUE(fat_->copy_in(source, to)) << to;
    const fs::path plain = plain_ / from;
    fs::create_directories(plain.parent_path());
    ASSERT_TRUE(write_file(plain, file_bytes(source))) << from;
    for (const fs::path &copy : {*fat_ / to, plain}) {
      const struct timespec times[2] = {{copy_time_s, 0}, {copy_time_s, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, copy.c_str(), times, 0), 0) << copy;
    }
  }

  // `tool ARGS` in `dir` with a clean environment, the trace (of kvnx) in
  // a file of its own beside neither volume.
  ShellRun run(const fs::path &dir, const std::string &tool,
               const std::string &args) {
    const std::string trace = (outputs_ / "trace.txt").string();
    return run_shell("cd '" + dir.string() + "' && env -i PATH=\"$PATH\" " +
                     "KVNX_SCREEN=text KVNX_SOUND=off KVNX_PASS_NS=0 " +
                     "KVNX_TRACE='" + trace + "' " + tool + " " + args);
  }
  std::string last_trace() { return file_text(outputs_ / "trace.txt"); }

  const fs::path corpus_ = KVNX_CORPUS_DIR;
  ScratchDir plain_{"plain"};
  ScratchDir outputs_{"fatout"};
  std::unique_ptr<FatVolume> fat_; // unmounted before the folders go
};

class FatVolumePrograms : public ::testing::TestWithParam<FatKind>,
                          protected OnFatVolume {
protected:
  void SetUp() override {
    const std::string why = open_volume(GetParam());
    if (!why.empty())
      GTEST_SKIP() << why;
  }
};

struct Spelling {
  const char *program; // under the corpus
  const char *typed;   // as the user names it, in the program's folder
};

// kvnx: the same screen and the same trace, the overlay files found
// beside the program whatever the case of their names.
TEST_P(FatVolumePrograms, KvnxFindsAProgramUnderAnySpelling) {
  lay_out("ESTO.EXE", "esto.exe", true);
  lay_out("TM.EXE", "TM.EXE", false);
  lay_out("G900", "g900", true);
  const Spelling spellings[] = {
      {"ESTO.EXE", "ESTO"},     {"ESTO.EXE", "esto.exe"},
      {"ESTO.EXE", "Esto.Exe"}, {"TM.EXE", "tm"},
      {"TM.EXE", "TM.EXE"},     {"G900/SERIE900.EXE", "serie900"},
  };
  for (const Spelling &s : spellings) {
    const std::string folder = fs::path(s.program).parent_path().string();
    const ShellRun there =
        run(*fat_ / lower(folder), KVNX_BINARY, std::string(s.typed) + " /d");
    const std::string trace_there = last_trace();
    const ShellRun here =
        run(plain_ / folder, KVNX_BINARY, std::string(s.typed) + " /d");
    EXPECT_EQ(there.code, 0) << s.typed << ":\n" << there.out;
    EXPECT_EQ(there.code, here.code) << s.typed;
    EXPECT_EQ(there.out, here.out) << s.typed;
    EXPECT_EQ(trace_there, last_trace()) << s.typed;
  }
}

// kvnx-report: every program of the corpus, stored in lower case, has the
// row it has in an ordinary folder, its packability too.
TEST_P(FatVolumePrograms, ReportRowsAreThoseOfAnOrdinaryFolder) {
  for (const auto &entry : fs::directory_iterator(corpus_)) {
    const std::string name = entry.path().filename().string();
    lay_out(name, lower(name), true);
  }
  const ShellRun there =
      run(fat_->root(), KVNX_REPORT_BINARY, "--jsonl --packable .");
  const ShellRun here =
      run(plain_.path(), KVNX_REPORT_BINARY, "--jsonl --packable .");
  EXPECT_EQ(there.code, 0) << there.out;
  EXPECT_EQ(there.code, here.code);
  EXPECT_NE(there.out.find("\"overlaid\": true"), std::string::npos)
      << "SERIE900.EXE, its overlay files found";
  EXPECT_EQ(sorted_lines(lower(there.out)), sorted_lines(lower(here.out)));
}

// kvnx-pack --check: the program is not taken for another file, whichever
// spelling names it, and would save what it saves in an ordinary folder.
TEST_P(FatVolumePrograms, PackChecksAProgramUnderAnySpelling) {
  lay_out("ESTO.EXE", "esto.exe", true);
  lay_out("TM.EXE", "TM.EXE", false);
  lay_out("G900", "g900", true);
  const Spelling spellings[] = {
      {"ESTO.EXE", "esto.exe"},
      {"ESTO.EXE", "ESTO.EXE"},
      {"TM.EXE", "tm.exe"},
      {"G900/SERIE900.EXE", "g900/serie900.exe"},
      {"G900/SERIE900.EXE", "G900/SERIE900.EXE"},
  };
  // What follows the program's name on its line.
  const auto saving = [](const std::string &out) {
    return out.substr(std::min(out.find(": "), out.size()));
  };
  for (const Spelling &s : spellings) {
    const ShellRun there =
        run(fat_->root(), KVNX_PACK_BINARY, std::string("--check ") + s.typed);
    const ShellRun here = run(plain_.path(), KVNX_PACK_BINARY,
                              std::string("--check ") + s.program);
    EXPECT_EQ(there.code, 0) << s.typed << ": " << there.out;
    EXPECT_EQ(saving(there.out), saving(here.out)) << s.typed;
  }
}

INSTANTIATE_TEST_SUITE_P(Volumes, FatVolumePrograms,
                         ::testing::Values(FatKind::fat, FatKind::exfat),
                         [](const ::testing::TestParamInfo<FatKind> &info) {
                           return std::string(volume_name(info.param));
                         });

struct PackInPlace {
  FatKind volume;
  const char *program; // under the corpus
  bool lower_case;     // stored in lower case on the volume
};

void PrintTo(const PackInPlace &p, std::ostream *out) {
  *out << volume_name(p.volume) << " " << p.program;
}

class FatVolumePacking : public ::testing::TestWithParam<PackInPlace>,
                         protected OnFatVolume {
protected:
  void SetUp() override {
    const std::string why = open_volume(GetParam().volume);
    if (!why.empty())
      GTEST_SKIP() << why;
  }
};

// Packed in place: the packed files take the originals' names as the
// volume stores them, the originals are kept under .EXK and .OVK with
// their bytes, the packed bytes are those packed in an ordinary folder, and
// nothing else is left in the folder.
TEST_P(FatVolumePacking, PacksInPlaceAsInAnOrdinaryFolder) {
  const PackInPlace &p = GetParam();
  const fs::path program(p.program);
  const std::string folder = program.parent_path().string();
  const std::string stored_folder = p.lower_case ? lower(folder) : folder;
  if (folder.empty())
    lay_out(p.program, p.lower_case ? lower(p.program) : p.program,
            p.lower_case);
  else
    lay_out(folder, stored_folder, p.lower_case);
  const fs::path there = *fat_ / stored_folder, here = plain_ / folder;
  std::set<std::string> stored;
  for (const auto &entry : fs::directory_iterator(there))
    stored.insert(entry.path().filename().string());

  const std::string name = program.filename().string();
  const ShellRun packed =
      run(there, KVNX_PACK_BINARY, p.lower_case ? lower(name) : name);
  const ShellRun packed_here = run(here, KVNX_PACK_BINARY, name);
  ASSERT_EQ(packed.code, 0) << packed.out;
  ASSERT_EQ(packed_here.code, 0) << packed_here.out;

  EXPECT_EQ(lower_names_in(there), lower_names_in(here))
      << "the kept originals and nothing more";
  std::set<std::string> now;
  for (const auto &entry : fs::directory_iterator(there))
    now.insert(entry.path().filename().string());
  for (const std::string &original : stored)
    EXPECT_EQ(now.count(original), 1u) << original << " keeps its spelling";
  // Any spelling finds the file on the volume: each file of the ordinary
  // folder by its own name.
  for (const auto &entry : fs::directory_iterator(here)) {
    const std::string file = entry.path().filename().string();
    EXPECT_EQ(file_bytes(there / file), file_bytes(entry.path())) << file;
  }
}

const PackInPlace packings[] = {
    {FatKind::fat, "ESTO.EXE", true},
    {FatKind::fat, "TM.EXE", false},
    {FatKind::fat, "G900/SERIE900.EXE", true},
    {FatKind::exfat, "ESTO.EXE", true},
    {FatKind::exfat, "TM.EXE", false},
    {FatKind::exfat, "G900/SERIE900.EXE", true},
};

INSTANTIATE_TEST_SUITE_P(Corpus, FatVolumePacking,
                         ::testing::ValuesIn(packings),
                         [](const ::testing::TestParamInfo<PackInPlace> &info) {
                           const std::string name =
                               fs::path(info.param.program).stem().string();
                           return std::string(volume_name(info.param.volume)) +
                                  "_" +
                                  (info.param.lower_case ? lower(name) : name);
                         });

} // namespace
