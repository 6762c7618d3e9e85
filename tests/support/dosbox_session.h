// KVNX.COM run in DOSBox and the host build run on the same files, for the
// checks that compare the two. One DOSBox session runs a whole batch file
// from drive C:, a folder of the test; SAVESCR.COM saves the text video
// memory after each run and the batch file records each ERRORLEVEL. The
// host build then runs case by case, with the DOS version and country that
// the DOS under DOSBox reported, and its last screen frame is compared.
#pragma once

#include <stdint.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/emulated_pc/host_io.h" // screen_bytes
#include "tests/support/file_contents.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

// The first line of a file, without its line end and trailing blanks.
std::string read_text(const fs::path &path);
// One fixed time for the files of a check, an odd second included, so that
// both builds pack the same date and time.
void set_fixed_time(const fs::path &path);

// The built programs the checks run.
struct DosPrograms {
  std::string kvnx_com, savescr_com, host_kvnx;
};

// Why KVNX.COM cannot be run in DOSBox here, or nothing.
std::string dosbox_unavailable(const DosPrograms &programs);

// "VER SET M NN": DOSBox reports the DOS version M.NN from then on.
std::string ver_set_line(const std::string &version);
// The batch lines of one run: `command`, then its ERRORLEVEL (0, 255 or
// OTHER) into the file `result` and its screen into the file `screen`. The
// labels end in `tag`, unique within the batch file.
std::string batch_run(const std::string &command, const std::string &tag,
                      const std::string &result, const std::string &screen);

// DOSBox run headless from the folder `work`, which gets its settings and
// log: drive C: is `drive_c`, `mounts` are further autoexec lines, then
// C:\RUN.BAT runs and DOSBox ends, or is stopped after `timeout_seconds`.
// `cycles` is the setting of the same name ("max", or "fixed N" for a
// machine whose speed does not follow the host's load). The result is the
// shell's status: 0 when the batch file ran to its end.
int run_dosbox(const fs::path &work, const fs::path &drive_c,
               const std::string &mounts, int timeout_seconds,
               const std::string &cycles);

struct DosBoxSession {
  std::unique_ptr<ScratchDir> folder;
  fs::path work;    // the session's folder, left behind when a case fails
  fs::path drive_c; // work/C, with KVNX.COM and SAVESCR.COM at its root
  int status = -1;  // DOSBox's exit status; 0 when the batch file ran
  std::string dos_version, country; // as SAVESCR /I found them

  // A new work folder with the two programs on drive C:; false when there
  // is none.
  bool prepare(const DosPrograms &programs);
  // Runs the batch file `body` as C:\RUN.BAT, after SAVESCR /I has noted
  // the DOS version and country in C:\INFO.TXT; `mounts` are further
  // autoexec lines. DOSBox ends with the batch file, or is stopped after
  // `timeout_seconds`.
  void run(const std::string &body, const std::string &mounts,
           int timeout_seconds);
  // Removes the work folder, or leaves it for a look at its files.
  void finish(bool keep_files);
};

struct HostRun {
  std::vector<uint8_t> screen; // the last frame
  int return_code = -1;
};

// The host build in `dir` with the arguments (blank-separated, none of
// them quoted) and the further settings `env` (NAME='value' words), its
// frames written to `dump`.
HostRun run_host(const DosPrograms &programs, const fs::path &dir,
                 const std::string &arguments, const std::string &env,
                 const fs::path &dump);

// The characters of a screen, 25 lines of 80, other bytes as full stops.
std::string screen_text(const std::vector<uint8_t> &screen);
// The first cells that differ, as row, column, and both cells in hex.
std::string differences(const std::vector<uint8_t> &dos,
                        const std::vector<uint8_t> &host);
