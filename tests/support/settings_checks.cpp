// Arbitrary values of every KVNX_ setting, run through the whole kvnx
// command over a host in memory. Each setting must be taken with its
// documented meaning, as the trace, the clock, the screen and the files
// show it, or the run refused: one documented line naming a variable whose
// value is not valid, return code 2, nothing run and no file changed.
#include <stdio.h>

#include <algorithm>
#include <optional>

#include "platform/emulated_pc/trace.h"
#include "tests/fixtures/clipper_fixture.h"
#include "tests/support/command_checks.h"
#include "tests/support/memory_host.h"
#include "tests/support/safety_watch.h"

// A name's position here is the byte that stands for it in an encoded input: decode takes the byte
// modulo the 38 entries and encode_settings_input writes it, so inserting or reordering names
// changes what existing inputs mean. KVNX_DRIVE_d and KVNX_OTHER are names that is_setting turns
// down: whatever their value, no refusal is expected for them.
const std::vector<std::string> settings_variables = [] {
  std::vector<std::string> names = {
      "KVNX_DOS_VERSION", "KVNX_VIDEO_MODE", "KVNX_COUNTRY", "KVNX_MEMORY",
      "KVNX_PASS_NS",     "KVNX_SOUND",      "KVNX_SCREEN",  "KVNX_TRACE",
      "KVNX_DUMP",        "KVNX_DRIVE_d",    "KVNX_OTHER",   "KVNX_UNPACK"};
  for (char letter = 'A'; letter <= 'Z'; ++letter)
    names.push_back(std::string("KVNX_DRIVE_") + letter);
  return names;
}();

namespace {

using Settings = std::map<std::string, std::string>;
const char *const cwd = "/work";
const char *const default_trace = "/out/trace";
const std::map<std::string, std::string> old_outputs = {
    {"/out/old", "bytes from before\n"}};

// Built on the first call and kept, since every tree holds the same bytes in three places.
const std::vector<uint8_t> &program() {
  static const std::vector<uint8_t> bytes = [] {
    fixture::Options options;
    options.table = fixture::modules_table(
        {{fixture::named("MAIN"), fixture::named("SUB_A")},
         {fixture::named("MAIN")}});
    return fixture::build(options).bytes;
  }();
  return bytes;
}

// The host: the program in the root, in the run's directory and in /data,
// directories, a file, links and a loop to point drives at, and /out for
// the files the run writes.
MemoryFiles tree() {
  // check_drive counts on this layout: the program lies in /, /work and /data and in no other
  // folder, so a drive set to /empty, /out or /data/sub is valid but its PROG.EXE must fail to
  // open.
  MemoryFiles files;
  files.add("/PROG.EXE", program())
      .add("/work/PROG.EXE", program())
      .add("/data/prog.exe", program())
      .add_dir("/data/sub")
      .add_dir("/empty")
      .add_dir("/out")
      .add("/work/notes.txt", "a file, not a directory")
      .add_link("/work/ln", "/data")
      .add_link("/work/loop", "loop");
  return files;
}

bool digits(const std::string &text) {
  return !text.empty() &&
         text.find_first_not_of("0123456789") == std::string::npos;
}

// A decimal number up to `limit`, any number of digits; none otherwise.
std::optional<uint32_t> decimal(const std::string &text, uint32_t limit) {
  // The limit is tested after every digit, so the value never grows past ten times the limit plus
  // 9 and cannot overflow, however long the text. Leading zeros are allowed: "0003" gives 3. With
  // limit 255, "256" goes 2, 25, 256 and gives none.
  if (!digits(text))
    return std::nullopt;
  uint64_t value = 0;
  for (char c : text)
    if ((value = value * 10 + uint64_t(c - '0')) > limit)
      return std::nullopt;
  return uint32_t(value);
}

bool printable(char c) { return c >= 0x20 && c <= 0x7E; }

// Only the last four characters count, in either case, so a bare ".WAV" passes.
bool ends_in_wav(const std::string &text) {
  if (text.size() < 4)
    return false;
  std::string end = text.substr(text.size() - 4);
  for (char &c : end)
    c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return end == ".wav";
}

// Whether a value is one the manual describes for the variable.
bool documented(const std::string &name, const std::string &value) {
  // "3.30" passes; "3.3" is too short, and "10.0" has no point in second place.
  if (name == "KVNX_DOS_VERSION")
    return value.size() == 4 && digits(value.substr(0, 1)) && value[1] == '.' &&
           digits(value.substr(2));
  if (name == "KVNX_VIDEO_MODE")
    return decimal(value, 255).has_value();
  // Apart from "fail", a value is exactly three characters: a digit from 0 to 2 and two printable
  // ones, as in the default "0/:".
  if (name == "KVNX_COUNTRY")
    return value == "fail" ||
           (value.size() == 3 && value[0] >= '0' && value[0] <= '2' &&
            printable(value[1]) && printable(value[2]));
  if (name == "KVNX_MEMORY")
    return decimal(value, 600).has_value();
  if (name == "KVNX_PASS_NS")
    return decimal(value, 1000000).has_value();
  if (name == "KVNX_SOUND")
    return value == "auto" || value == "off" || ends_in_wav(value);
  if (name == "KVNX_SCREEN")
    return value == "ansi" || value == "text" || value == "off";
  if (name == "KVNX_UNPACK") // its meaning shows only on a packed program
    return value == "on" || value == "off";
  // Only an empty path is turned down here. Whether a drive names a directory is left to
  // drive_dir, and whether an output can be written to can_make.
  return !value.empty(); // a path: the trace, the frames, a drive
}

// Expects a name from settings_variables: outside the drives, everything but KVNX_OTHER counts as
// a setting. A drive needs exactly one capital letter after the prefix.
bool is_setting(const std::string &name) {
  static const std::string drive = "KVNX_DRIVE_";
  if (name.rfind(drive, 0) == 0)
    return name.size() == drive.size() + 1 && name.back() >= 'A' &&
           name.back() <= 'Z';
  return name != "KVNX_OTHER";
}

struct Input {
  bool stdout_is_terminal = false;
  bool dumb = false;
  char drive = 'C';
  Settings settings;
};

// Every byte string decodes, also an empty one. In byte 0, bit 0 is the terminal, bit 1 the dumb
// terminal, and the upper six bits modulo 26 the drive: 09h gives a terminal that is not dumb and
// drive C. Then come records of a name byte, the value's bytes and a NUL. The last NUL may be
// missing, and a name given twice keeps its later value.
Input decode(const uint8_t *data, size_t size) {
  Input input;
  const uint8_t host = size > 0 ? data[0] : 0;
  input.stdout_is_terminal = host & 1;
  input.dumb = host & 2;
  input.drive = char('A' + (host >> 2) % 26);
  for (size_t at = 1; at < size;) {
    const std::string &name =
        settings_variables[data[at++] % settings_variables.size()];
    std::string value;
    while (at < size && data[at] != 0)
      value += char(data[at++]);
    // Where the data ended without a NUL this steps one past size, and the loop condition still
    // ends the loop.
    ++at; // the NUL
    input.settings[name] = value;
  }
  return input;
}

// What the checks of one run share. env holds the decoded settings plus the trace path that
// faults_of_settings may add; files is a tree of its own, used to work out what paths mean apart
// from the run. The members are initialised by position, and input is a reference that must
// outlive the Check.
struct Check {
  const Input &input;
  Settings env;
  MemoryCommandRun run;
  std::vector<std::string> faults;
  MemoryFiles files = tree();

  void expect(bool holds, const std::string &fault) {
    if (!holds)
      faults.push_back(fault);
  }
  // The fallback is what the checks expect of an unset variable, so callers pass the setting's
  // default.
  std::string value_or(const char *name, const std::string &fallback) const {
    auto found = env.find(name);
    return found == env.end() ? fallback : found->second;
  }
  bool has(const char *name) const { return env.count(name) != 0; }
};

// As the refusals quote a value: bytes 20h-7Eh as themselves but the
// double quote, every other byte as \xNN.
std::string quoted(const std::string &text) {
  std::string out = "\"";
  for (char c : text) {
    // Room for the backslash, the x, two hex digits and the NUL. The value a"b is quoted as
    // "a\x22b"; a backslash in a value stands as itself.
    char escape[5];
    snprintf(escape, sizeof escape, "\\x%02X", uint8_t(c));
    out += c >= 0x20 && c <= 0x7E && c != '"' ? std::string(1, c) : escape;
  }
  return out + "\"";
}

// The host directory of a drive's setting, or none where it names none.
std::optional<std::string> drive_dir(MemoryFiles &files,
                                     const std::string &value) {
  // A relative value starts from the run's directory: "ln" is looked up as /work/ln. The resolved
  // path is what check_drive compares with the folders that hold the program.
  const std::string given =
      value[0] == '/' ? value : std::string(cwd) + "/" + value;
  std::optional<std::string> real = files.real_path(given);
  if (!real || files.kind(*real) != HostFileKind::directory)
    return std::nullopt;
  return real;
}

// Every line that may rightly refuse the run before the files: a value not
// valid, or a drive that names no directory.
std::vector<std::string> refusals_of(Check &c) {
  // Each variable adds one line at most, as an undocumented value is not looked up as a directory.
  // The second kind of line quotes the joined path: for "notes.txt" it names "/work/notes.txt".
  std::vector<std::string> lines;
  for (const auto &[name, value] : c.env) {
    if (!is_setting(name))
      continue;
    if (!documented(name, value))
      lines.push_back("kvnx: " + name +
                      ": not a valid value: " + quoted(value));
    else if (name.rfind("KVNX_DRIVE_", 0) == 0 && !drive_dir(c.files, value))
      lines.push_back(
          "kvnx: " + name + ": not a directory: " +
          quoted(value[0] == '/' ? value : std::string(cwd) + "/" + value));
  }
  return lines;
}

// The files the run is to write, by variable, in the order they are made.
std::vector<std::pair<std::string, std::string>> named_files(const Check &c) {
  // The order matters: where several files cannot be made, check_refused compares the refusal
  // lines with this order one by one.
  std::vector<std::pair<std::string, std::string>> named;
  for (const char *name : {"KVNX_TRACE", "KVNX_DUMP"})
    if (c.has(name))
      named.emplace_back(name, c.env.at(name));
  const std::string sound = c.value_or("KVNX_SOUND", "auto");
  if (sound != "auto" && sound != "off")
    named.emplace_back("KVNX_SOUND", sound);
  return named;
}

// With any_one the run may stop at whichever bad value it meets first, so one line out of
// `allowed` is enough. Without it, standard error must hold all of `allowed`, in order. Either way
// the refusal must come before any screen output, file change or wait.
void check_refused(Check &c, const std::vector<std::string> &allowed,
                   bool any_one) {
  const std::vector<std::string> lines = lines_of(c.run.standard_error);
  c.expect(c.run.exit_code == refused_run_exit_code,
           "a refused run returned " + std::to_string(c.run.exit_code));
  if (any_one)
    c.expect(lines.size() == 1 && std::find(allowed.begin(), allowed.end(),
                                            lines[0]) != allowed.end(),
             "the refusal is not one line naming a value not valid: " +
                 c.run.standard_error);
  else
    c.expect(lines == allowed, "the refusal does not name each file that "
                               "cannot be made: " +
                                   c.run.standard_error);
  c.expect(c.run.standard_output.empty(), "a refused run showed a screen");
  c.expect(c.run.outputs == old_outputs, "a refused run changed a file");
  c.expect(c.run.elapsed_ns == 0, "a refused run waited");
}

// KVNX_MEMORY: each request for n paragraphs succeeds when n is at most
// what is free, and then leaves free - n - 1 (0 when it takes all).
void check_memory(Check &c, const std::vector<std::string> &trace) {
  // The value can be dereferenced because refusals_of has already turned away runs whose number is
  // not valid. The setting counts units of 64 paragraphs: with 1, 64 are free, a request for 10
  // leaves 53, and a request for 53 then leaves 0.
  uint32_t free_paragraphs =
      *decimal(c.value_or("KVNX_MEMORY", "576"), 600) * 64;
  for (const std::string &line : trace) {
    unsigned asked = 0;
    char result[8] = {};
    // The width of 7 keeps the result inside its eight bytes. Lines of other calls do not match
    // and are skipped.
    if (sscanf(line.c_str(), "dos alloc %4X -> %7s", &asked, result) != 2)
      continue;
    const bool fits = asked <= free_paragraphs;
    c.expect(fits == (std::string(result) != "fail"),
             "KVNX_MEMORY: " + line + " with " +
                 std::to_string(free_paragraphs) + " paragraphs free");
    if (fits)
      free_paragraphs =
          asked == free_paragraphs ? 0 : free_paragraphs - asked - 1;
  }
}

// The counts in the trace are hexadecimal, and the clock must show their sum and nothing else:
// waits of 0010 and 0002 are 18 passes, 180000 ns at the default of 10000.
void check_waits(Check &c, const std::vector<std::string> &trace) {
  uint64_t passes = 0;
  for (const std::string &line : trace) {
    unsigned count = 0;
    if (sscanf(line.c_str(), "wait %4X", &count) == 1)
      passes += count;
  }
  const uint64_t pass_ns =
      *decimal(c.value_or("KVNX_PASS_NS", "10000"), 1000000);
  c.expect(c.run.elapsed_ns == passes * pass_ns,
           "KVNX_PASS_NS: the waits did not last their passes");
}

// The default "0/:" gives "dos country -> 0 / :".
std::string country_line(const std::string &setting) {
  if (setting == "fail")
    return "dos country -> fail";
  return std::string("dos country -> ") + setting[0] + " " + setting[1] + " " +
         setting[2];
}

// The program's own path, X:\PROG.EXE, opens where the drive is a
// directory holding the program.
void check_drive(Check &c, const std::vector<std::string> &trace) {
  const std::string name = std::string("KVNX_DRIVE_") + c.input.drive;
  std::optional<std::string> dir;
  // An unset drive has no directory, except C, which is then the host's root. On any other unset
  // drive the open must fail.
  if (c.has(name.c_str()))
    dir = drive_dir(c.files, c.env.at(name));
  else if (c.input.drive == 'C')
    dir = "/";
  const bool there = dir && (*dir == "/" || *dir == "/work" || *dir == "/data");
  const std::string path = std::string(1, c.input.drive) + ":\\PROG.EXE\" -> ";
  for (const std::string &line : trace) {
    const size_t at = line.find(path);
    if (line.rfind("dos open ", 0) != 0 || at == std::string::npos)
      continue;
    // What follows the arrow is the result, and anything but "fail" counts as opened. A trace
    // without such an open raises no fault here.
    c.expect((line.substr(at + path.size()) != "fail") == there,
             name + ": " + line);
  }
}

void check_outputs(Check &c, const std::string &trace_file) {
  MemoryOutputFiles paths(c.files, cwd);
  if (c.has("KVNX_DUMP") &&
      paths.absolute(c.env.at("KVNX_DUMP")) != trace_file) {
    auto frames = c.run.outputs.find(paths.absolute(c.env.at("KVNX_DUMP")));
    c.expect(frames != c.run.outputs.end() && !frames->second.empty() &&
                 frames->second.size() % screen_bytes == 0,
             "KVNX_DUMP: the frames are not whole screens");
  }
  const std::string sound = c.value_or("KVNX_SOUND", "auto");
  if (sound != "auto" && sound != "off" &&
      paths.absolute(sound) != trace_file) {
    auto wav = c.run.outputs.find(paths.absolute(sound));
    c.expect(wav != c.run.outputs.end() && wav->second.rfind("RIFF", 0) == 0,
             "KVNX_SOUND: no WAV file at " + sound);
  }
  // Unset, the screen follows the host: ansi on a terminal, text otherwise. Output must then be
  // empty exactly when the screen is off, and the live screen started exactly for ansi on a
  // terminal that is not dumb.
  const std::string screen =
      c.value_or("KVNX_SCREEN", c.input.stdout_is_terminal ? "ansi" : "text");
  const std::string &out = c.run.standard_output;
  c.expect(stray_terminal_controls(out).empty(),
           "control characters reach the terminal");
  c.expect((screen == "off") == out.empty(),
           "KVNX_SCREEN=" + screen + ": standard output is " +
               (out.empty() ? "" : "not ") + "empty");
  c.expect((screen == "ansi" && !c.input.dumb) == c.run.live_screen_started,
           "KVNX_SCREEN=" + screen + ": the live screen was started wrongly");
}

// After a run: the sound notice where KVNX_SOUND=auto was asked for (the
// host has no sound), then the notice of a DOS too old where the program
// did none of its work.
void check_notices(Check &c, const std::vector<std::string> &trace) {
  std::vector<std::string> lines = lines_of(c.run.standard_error);
  // The fallback is empty, not "auto": an unset KVNX_SOUND must bring no notice, only an explicit
  // auto does.
  const bool asked_auto = c.value_or("KVNX_SOUND", "") == "auto";
  const bool sound_said =
      !lines.empty() && lines[0].rfind("kvnx: KVNX_SOUND=auto: ", 0) == 0;
  c.expect(asked_auto == sound_said,
           "KVNX_SOUND=auto: the notice does not follow the setting");
  if (sound_said)
    lines.erase(lines.begin());
  c.expect(take_target_notice(lines,
                              std::string(1, c.input.drive) + ":\\PROG.EXE",
                              trace, c.run.exit_code),
           "a line naming the target after a run that did not end so");
  const bool did_nothing = trace.size() == 2 && c.run.exit_code == 255;
  const std::vector<std::string> expected =
      did_nothing ? std::vector<std::string>{"kvnx: Korvanex needs DOS 2.1 or "
                                             "later (KVNX_DOS_VERSION)"}
                  : std::vector<std::string>{};
  // Compared after the sound and target notices have had their turn, so any further line on
  // standard error is a fault.
  c.expect(lines == expected,
           "the notices after the run: \"" + c.run.standard_error + "\"");
}

// Reached only when no refusal was due, so a refusal is itself a fault. The trace is found and
// read first, as most later checks work from its lines, and a run without one stops here.
void check_run(Check &c) {
  MemoryOutputFiles paths(c.files, cwd);
  const std::string trace_file =
      paths.absolute(c.value_or("KVNX_TRACE", default_trace));
  auto found = c.run.outputs.find(trace_file);
  if (c.run.exit_code == refused_run_exit_code) {
    c.faults.push_back("settings the manual allows were refused: " +
                       c.run.standard_error);
    return;
  }
  c.expect(c.run.exit_code == 0 || c.run.exit_code == 255,
           "return code " + std::to_string(c.run.exit_code));
  if (found == c.run.outputs.end()) {
    c.faults.push_back("KVNX_TRACE: no trace at " + trace_file);
    return;
  }
  const std::vector<std::string> trace = lines_of(found->second);
  // KVNX_TRACE is among the named files by now, so more than one means a dump or a sound file is
  // written too. At the trace's own path its bytes would mix with the lines.
  const bool clash =
      named_files(c).size() > 1 &&
      (paths.absolute(c.value_or("KVNX_DUMP", "")) == trace_file ||
       paths.absolute(c.value_or("KVNX_SOUND", "")) == trace_file);
  if (clash || trace.empty())
    return; // two settings name one file: it holds both
  const std::string version = c.value_or("KVNX_DOS_VERSION", "3.30");
  c.expect(trace[0] == "dos version -> " + version,
           "KVNX_DOS_VERSION: " + trace[0]);
  // The mode is at most 255, so two hex digits hold it: the default 3 gives "bios mode -> 03".
  char mode_line[20];
  snprintf(mode_line, sizeof mode_line, "bios mode -> %02X",
           *decimal(c.value_or("KVNX_VIDEO_MODE", "3"), 255));
  const std::string country = country_line(c.value_or("KVNX_COUNTRY", "0/:"));
  for (const std::string &line : trace) {
    if (line.rfind("bios mode", 0) == 0)
      c.expect(line == mode_line, "KVNX_VIDEO_MODE: " + line);
    if (line.rfind("dos country", 0) == 0)
      c.expect(line == country, "KVNX_COUNTRY: " + line);
  }
  check_memory(c, trace);
  check_waits(c, trace);
  check_drive(c, trace);
  check_outputs(c, trace_file);
  check_notices(c, trace);
}

} // namespace

// The reverse of decode. Each name must be in settings_variables, and no value may hold a NUL,
// which would end it early. KVNX_MEMORY set to "1" becomes the bytes 03 31 00.
std::vector<uint8_t> encode_settings_input(
    uint8_t host,
    const std::vector<std::pair<std::string, std::string>> &settings) {
  std::vector<uint8_t> bytes{host};
  for (const auto &[name, value] : settings) {
    auto found =
        std::find(settings_variables.begin(), settings_variables.end(), name);
    bytes.push_back(uint8_t(found - settings_variables.begin()));
    bytes.insert(bytes.end(), value.begin(), value.end());
    bytes.push_back(0);
  }
  return bytes;
}

// Runs the command once, then works out from the settings alone which of three endings was due: a
// refused value, a file that cannot be made, or a full run. An empty result means the run ended as
// it should.
std::vector<std::string> faults_of_settings(const uint8_t *data, size_t size) {
  const Input input = decode(data, size);
  Check c{input, input.settings, {}, {}};
  // Without a trace file check_run would have nothing to read, so an unset variable gets one; a
  // given value, even a bad one, stays.
  if (!c.has("KVNX_TRACE"))
    c.env["KVNX_TRACE"] = default_trace;
  MemoryCommand command;
  command.command.args = {std::string(1, input.drive) + ":\\PROG"};
  command.command.env = env_of_map(c.env);
  command.command.stdout_is_terminal = input.stdout_is_terminal;
  command.command.cwd = cwd;
  command.tree = tree();
  command.terminal.dumb = input.dumb;
  command.terminal.size_known = true;
  command.old_outputs = old_outputs;
  c.run = run_command_in_memory(command);

  const std::vector<std::string> refusals = refusals_of(c);
  if (!refusals.empty()) {
    check_refused(c, refusals, true);
    return c.faults;
  }
  // Asked only once every value is valid, because a bad value must refuse the run before the files
  // are tried.
  std::vector<std::string> unmade;
  MemoryOutputFiles paths(c.files, cwd);
  for (const auto &[name, path] : named_files(c))
    if (!paths.can_make(path))
      unmade.push_back("kvnx: " + name + ": cannot write " + quoted(path));
  if (!unmade.empty())
    check_refused(c, unmade, false);
  else
    check_run(c);
  return c.faults;
}
