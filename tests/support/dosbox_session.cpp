/*
 * Lays out a folder as a DOS drive, runs a batch file from it in DOSBox, runs the host program
 * separately, and turns saved screens into text or a list of differences. A session goes through
 * prepare, which fills drive_c, then run, which writes RUN.BAT there and reads INFO.TXT back, then
 * finish. Both programs are started by shell commands, and their outcome comes back as a status
 * and as files.
 */
#include "tests/support/dosbox_session.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "tests/support/file_contents.h"
#include "tests/support/shell_run.h"

// getline stops at the line feed and leaves the carriage return of a DOS line in place, so the
// loop strips it along with the blanks. A missing file gives an empty string.
std::string read_text(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::string text;
  std::getline(in, text);
  while (!text.empty() && (text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  return text;
}

void set_fixed_time(const fs::path &path) {
  using namespace std::chrono;
  const auto when =
      sys_days{year{1994} / 6 / 15} + hours{10} + minutes{20} + seconds{31};
  fs::last_write_time(path, fs::file_time_type::clock::from_sys(when));
}

namespace {

// The command line as single-quoted shell words: no backslash, asterisk or
// blank means anything to the shell.
std::string shell_words(const std::string &arguments) {
  std::istringstream in(arguments);
  std::string word, words;
  while (in >> word)
    words += " '" + word + "'";
  return words;
}

// No window, no sound devices; the batch file runs and DOSBox ends.
std::string dosbox_conf(const fs::path &drive_c, const std::string &mounts,
                        const std::string &cycles) {
  // CALL brings control back to the autoexec lines when the batch file ends, so that exit is
  // reached; without it DOSBox would stay open until the time limit.
  return "[sdl]\nfullscreen=false\noutput=surface\n"
         "[dosbox]\nmachine=svga_s3\nmemsize=16\n"
         "[cpu]\ncore=auto\ncycles=" +
         cycles +
         "\n"
         "[mixer]\nnosound=true\n"
         "[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n"
         "[sblaster]\nsbtype=none\n[gus]\ngus=false\n[midi]\nmpu401=none\n"
         "[autoexec]\nmount C \"" +
         drive_c.string() + "\"\n" + mounts + "C:\nCALL RUN.BAT\nexit\n";
}

} // namespace

std::string dosbox_unavailable(const DosPrograms &programs) {
  if (programs.kvnx_com.empty())
    return "KVNX.COM is not built: this g++ makes no 16-bit code";
  if (!fs::exists(programs.kvnx_com) || !fs::exists(programs.savescr_com))
    return "KVNX.COM or SAVESCR.COM is missing from the build";
  if (!have_tool("dosbox"))
    return "dosbox is not installed (apt-get install -y dosbox)";
  if (!have_tool("timeout"))
    return "timeout is not installed";
  return "";
}

// Takes the major version as one digit and skips the dot: "3.30" gives VER SET 3 30.
std::string ver_set_line(const std::string &version) {
  return "VER SET " + version.substr(0, 1) + ' ' + version.substr(2) + "\r\n";
}

// DOSBox applies a redirection on an IF line whatever the test says, so
// the return code is told apart by jumps.
std::string batch_run(const std::string &command, const std::string &tag,
                      const std::string &result, const std::string &screen) {
  // IF ERRORLEVEL holds for its number and those above it, so 255 is tested before 1: 255 goes to
  // E, 1 to 254 go to X, and 0 falls through. The three paths meet at S, so the screen is saved
  // whatever the code.
  const std::string &n = tag;
  return command + "\r\n" + "IF ERRORLEVEL 255 GOTO E" + n + "\r\n" +
         "IF ERRORLEVEL 1 GOTO X" + n + "\r\n" + "ECHO 0>" + result +
         "\r\nGOTO S" + n + "\r\n" + ":E" + n + "\r\nECHO 255>" + result +
         "\r\nGOTO S" + n + "\r\n" + ":X" + n + "\r\nECHO OTHER>" + result +
         "\r\n" + ":S" + n + "\r\nC:\\SAVESCR " + screen + "\r\n";
}

bool DosBoxSession::prepare(const DosPrograms &programs) {
  folder = std::make_unique<ScratchDir>("dos");
  if (folder->path().empty())
    return false;
  work = folder->path();
  drive_c = work / "C";
  fs::create_directory(drive_c);
  // These file calls throw on an error; false stands only for a missing work folder.
  fs::copy_file(programs.kvnx_com, drive_c / "KVNX.COM");
  fs::copy_file(programs.savescr_com, drive_c / "SAVESCR.COM");
  return true;
}

int run_dosbox(const fs::path &work, const fs::path &drive_c,
               const std::string &mounts, int timeout_seconds,
               const std::string &cycles) {
  write_file(work / "dosbox.conf", dosbox_conf(drive_c, mounts, cycles));
  // HOME points into the work folder, where DOSBox may keep its own
  // settings file; no window and no sound device are opened.
  const std::string command =
      "cd '" + work.string() + "' && HOME='" + work.string() +
      "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout " +
      std::to_string(timeout_seconds) +
      " dosbox -conf dosbox.conf -noconsole >dosbox.log 2>&1";
  // This is the wait status, not a plain exit code: a run cut off by timeout exits with 124, which
  // arrives as 124 * 256 = 31744 on Linux.
  return std::system(command.c_str());
}

void DosBoxSession::run(const std::string &body, const std::string &mounts,
                        int timeout_seconds) {
  write_file(drive_c / "RUN.BAT",
             "@ECHO OFF\r\nC:\\SAVESCR /I C:\\INFO.TXT\r\n" + body);
  // As fast as the host allows.
  status = run_dosbox(work, drive_c, mounts, timeout_seconds, "max");
  const std::string info = read_text(drive_c / "INFO.TXT");
  // Eight characters are a version of four, a separator and a country of three. With any other
  // length, as when INFO.TXT is missing, both fields keep what they held.
  if (info.size() == 8) {
    dos_version = info.substr(0, 4);
    country = info.substr(5, 3);
  }
}

void DosBoxSession::finish(bool keep_files) {
  // keep() has to come before reset(), which destroys the ScratchDir. A session without a folder
  // passes through unharmed.
  if (folder && keep_files)
    folder->keep();
  folder.reset();
}

HostRun run_host(const DosPrograms &programs, const fs::path &dir,
                 const std::string &arguments, const std::string &env,
                 const fs::path &dump) {
  // The shell takes assignments from left to right, so `env` can replace the three settings before
  // it but not KVNX_DUMP after it.
  const std::string command =
      "cd '" + dir.string() +
      "' && KVNX_SCREEN=off KVNX_PASS_NS=0 KVNX_SOUND=off " + env +
      " KVNX_DUMP='" + dump.string() + "' '" + programs.host_kvnx + "'" +
      shell_words(arguments) + " >/dev/null 2>&1";
  HostRun run;
  const int status = std::system(command.c_str());
  run.return_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  const std::vector<uint8_t> frames = file_bytes(dump);
  // The newest frame is the tail of the dump. A shorter dump leaves the screen empty, which
  // differences() reports as missing.
  if (frames.size() >= screen_bytes)
    run.screen.assign(frames.end() - screen_bytes, frames.end());
  return run;
}

std::string screen_text(const std::vector<uint8_t> &screen) {
  std::string text;
  for (size_t row = 0; row < 25 && screen.size() >= screen_bytes; ++row) {
    for (size_t column = 0; column < 80; ++column) {
      // A cell is a character byte and then an attribute byte, so row 1 column 0 lies at byte 160.
      const uint8_t c = screen[(row * 80 + column) * 2];
      text += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '.';
    }
    text += '\n';
  }
  return text;
}

std::string differences(const std::vector<uint8_t> &dos,
                        const std::vector<uint8_t> &host) {
  std::ostringstream out;
  if (dos.size() < screen_bytes || host.size() < screen_bytes)
    return "a screen is missing\n";
  int shown = 0;
  // Stops after ten cells, so a wholly different screen stays readable. A cell counts as different
  // by its attribute alone too; equal screens give an empty string.
  for (size_t cell = 0; cell < screen_bytes / 2 && shown < 10; ++cell) {
    const size_t at = cell * 2;
    if (dos[at] == host[at] && dos[at + 1] == host[at + 1])
      continue;
    char line[80];
    snprintf(line, sizeof line,
             "row %zu column %zu: DOS %02X/%02X host %02X/%02X\n", cell / 80,
             cell % 80, dos[at], dos[at + 1], host[at], host[at + 1]);
    out << line;
    ++shown;
  }
  return out.str();
}
