// A run that nobody watches (no trace, no frames, a screen that never
// looks) leaves the name windows and the drawing out. It must end exactly
// as a watched run of the same program: the same return code and message,
// the same run state apart from the panel's texts, the same memory apart
// from the video banks; and kvnx-report's row of it must be what a watched
// run gives. Shown on every program of the shared corpus and near-misses,
// and on the suite's own cases of each kind of target and failure.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "pack/decode/panel_run.h"
#include "platform/emulated_pc/quiet_backends.h"
#include "platform/emulated_pc/run_to_exit.h"
#include "platform/host/posix_files.h"
#include "program/ground/run_state.h"
#include "report/kind_refusal.h"
#include "report/program_run.h"
#include "tests/support/report_cases.h"
#include "tests/support/string_sink.h"

namespace {

namespace fs = std::filesystem;

struct RunEnd {
  int code = 0;
  std::string message;
  std::vector<uint8_t> state_bytes; // the windows' names and the flag blanked
  std::vector<uint8_t> memory;      // the video banks left out
  bool scrolled = false;            // the trace shows a name window's scroll
};

// The run state's bytes, less what only the screen reads: the name windows'
// records, into which each name is copied to be shown, and the flag
// itself.
std::vector<uint8_t> state_bytes() {
  std::vector<uint8_t> bytes(sizeof state);
  std::memcpy(bytes.data(), &state, sizeof state);
  const auto blank = [&bytes](const void *field, size_t size) {
    const size_t at = static_cast<const uint8_t *>(field) -
                      reinterpret_cast<const uint8_t *>(&state);
    std::memset(bytes.data() + at, 0, size);
  };
  blank(&state.symbols_window.name_record,
        sizeof state.symbols_window.name_record);
  blank(&state.modules_window.name_record,
        sizeof state.modules_window.name_record);
  blank(&state.screen_unwatched, sizeof state.screen_unwatched);
  return bytes;
}

std::vector<uint8_t> memory_outside_video(EmulatedPc &pc) {
  std::vector<uint8_t> bytes;
  constexpr uint16_t chunk = 0x8000;
  for (uint32_t segment = 0; segment < 0x10000; segment += chunk / 16) {
    if (segment >= mono_video_bank && segment < colour_video_bank + 0x800)
      continue;
    const size_t at = bytes.size();
    bytes.resize(at + chunk);
    pc.memory().copy_from(FarPtr{0, uint16_t(segment)}, bytes.data() + at,
                          chunk);
  }
  return bytes;
}

PcSettings run_settings() {
  PcSettings settings = panel_settings();
  settings.unpack = true; // as the report runs LZEXE programs
  return settings;
}

RunEnd run_once(HostFiles &files, const fs::path &program, bool watched) {
  NoWaits clock;
  NoScreen screen;
  NoSound sound;
  StringSink trace, frames;
  EmulatedPc pc(run_settings(), program.filename().string(),
                program.parent_path().string(),
                PcBackends{files, clock, screen, sound,
                           watched ? &trace : nullptr,
                           watched ? &frames : nullptr});
  EXPECT_EQ(pc.screen_watched(), watched);
  RunEnd end;
  end.code = run_to_exit(pc, sound);
  end.message = end.code == 0 ? "" : ending_message(pc);
  end.state_bytes = state_bytes();
  end.memory = memory_outside_video(pc);
  end.scrolled = trace.text.find("bios scroll 01") != std::string::npos;
  return end;
}

// The report's row as a watched run gives it: the run's outcome taken as
// the report takes it.
ProgramReport watched_row(HostFiles &files, const fs::path &program,
                          const ProgramKind &kind, uint64_t file_bytes) {
  NoWaits clock;
  NoScreen screen;
  NoSound sound;
  StringSink trace;
  EmulatedPc pc(run_settings(), program.filename().string(),
                program.parent_path().string(),
                PcBackends{files, clock, screen, sound, &trace, nullptr});
  ProgramReport row;
  take_outcome(row, run_to_exit(pc, sound), pc, true, kind, file_bytes);
  return row;
}

void expect_same_ends(const fs::path &program) {
  SCOPED_TRACE(program.string());
  PosixFiles files;
  const RunEnd watched = run_once(files, program, true);
  const RunEnd unwatched = run_once(files, program, false);
  EXPECT_EQ(unwatched.code, watched.code);
  EXPECT_EQ(unwatched.message, watched.message);
  EXPECT_TRUE(unwatched.state_bytes == watched.state_bytes);
  EXPECT_TRUE(unwatched.memory == watched.memory);

  uint64_t file_bytes = 0;
  const std::optional<ProgramKind> kind =
      kind_of_file(program, files, &file_bytes);
  ASSERT_TRUE(kind);
  if (kind_refusal(*kind, true))
    return; // the report never runs it
  const ProgramReport row = analyse_program(
      program, ReportContext{[](const char *) { return std::nullopt; },
                             program.parent_path().string(), true});
  const ProgramReport seen = watched_row(files, program, *kind, file_bytes);
  EXPECT_EQ(row.ok, seen.ok);
  EXPECT_EQ(row.message, seen.message);
  EXPECT_EQ(row.reason, seen.reason);
  EXPECT_EQ(row.entries, seen.entries);
  EXPECT_EQ(std::memcmp(&row.figures, &seen.figures, sizeof row.figures), 0);
  ASSERT_EQ(row.repeats.size(), seen.repeats.size());
  for (size_t i = 0; i < row.repeats.size(); ++i) {
    EXPECT_EQ(row.repeats[i].name, seen.repeats[i].name);
    EXPECT_EQ(row.repeats[i].count, seen.repeats[i].count);
    EXPECT_EQ(row.repeats[i].modules, seen.repeats[i].modules);
  }
}

bool is_program(const fs::path &path) {
  std::string extension = path.extension().string();
  for (char &c : extension)
    c = char(std::toupper(static_cast<unsigned char>(c)));
  return extension == ".EXE";
}

TEST(UnwatchedRuns, EndAsWatchedRunsOnTheSharedPrograms) {
  const fs::path corpus = KVNX_CORPUS_DIR;
  if (!fs::is_directory(corpus))
    GTEST_SKIP() << "no corpus at " << corpus << " (../shared is absent)";
  size_t programs = 0;
  for (const fs::path &dir : {corpus, corpus.parent_path() / "near-misses"})
    for (const auto &entry : fs::recursive_directory_iterator(dir))
      if (entry.is_regular_file() && is_program(entry.path())) {
        expect_same_ends(entry.path());
        ++programs;
      }
  EXPECT_GT(programs, 0u);
}

TEST(UnwatchedRuns, EndAsWatchedRunsOnEveryKindOfTargetAndFailure) {
  TempTree tree;
  size_t i = 0;
  for (const ReportCase &c : report_cases()) {
    SCOPED_TRACE(c.description);
    const std::string dir = "case" + std::to_string(i++);
    write_case(tree, dir, "PROG.EXE", c);
    expect_same_ends(tree.path(dir + "/PROG.EXE"));
  }
}

// The two runs differ where they should: the watched one scrolls its name
// windows, the unwatched one does not.
TEST(UnwatchedRuns, LeaveTheNameWindowsOut) {
  TempTree tree;
  fixture::Options options;
  options.table = {fixture::empty_entry(), fixture::named("MAIN")};
  tree.write("PROG.EXE", fixture::build(options).bytes);
  PosixFiles files;
  const fs::path program = tree.path("PROG.EXE");
  const RunEnd watched = run_once(files, program, true);
  EXPECT_EQ(watched.code, 0) << watched.message;
  EXPECT_TRUE(watched.scrolled);
  EXPECT_EQ(run_once(files, program, false).code, 0);
  EXPECT_TRUE(state.screen_unwatched);
}

class LookingScreen final : public ScreenOutput {
public:
  void update(const uint8_t *) override {}
  void at_exit(const uint8_t *) override {}
};

TEST(UnwatchedRuns, AreThoseWithNoTraceNoFramesAndABlindScreen) {
  PosixFiles files;
  NoWaits clock;
  NoScreen blind;
  LookingScreen looking;
  NoSound sound;
  StringSink sink;
  struct Case {
    const char *what;
    ScreenOutput &screen;
    ByteSink *trace, *frames;
    bool watched;
  };
  const Case cases[] = {
      {"nothing", blind, nullptr, nullptr, false},
      {"a trace", blind, &sink, nullptr, true},
      {"frames", blind, nullptr, &sink, true},
      {"a screen that looks", looking, nullptr, nullptr, true}};
  for (const Case &c : cases) {
    EmulatedPc pc(run_settings(), "", "/",
                  PcBackends{files, clock, c.screen, sound, c.trace, c.frames});
    EXPECT_EQ(pc.screen_watched(), c.watched) << c.what;
  }
}

} // namespace
