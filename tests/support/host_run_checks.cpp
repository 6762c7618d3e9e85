// A whole kvnx command over a host in memory: the program's run, its
// settings of screen, sound and output files, a tail too long or a trace
// that cannot be made. The notices on standard error must agree with what
// the program did: a refusal is the only line and nothing ran; after a run,
// the sound notice only where KVNX_SOUND=auto was asked for, and the notice
// of a DOS too old exactly where the program did none of its work.
#include "platform/emulated_pc/trace.h"
#include "tests/support/command_checks.h"
#include "tests/support/memory_host.h"
#include "tests/support/safety_watch.h"

namespace {

// The bytes that decode_host_run_input takes off the front before the run input begins;
// encode_host_run_input must write just as many.
constexpr size_t host_bytes = 2;
const char *const trace_path = "/out/trace";
// Laid in place before the run, so that a refused run can be shown to have left an existing trace
// alone.
const char *const old_trace = "an older trace\n";
const char *const dos_notice =
    "kvnx: Korvanex needs DOS 2.1 or later (KVNX_DOS_VERSION)";
// Compared only as the start of a line, as the reason follows it; the DOS notice above is compared
// whole.
const char *const sound_notice = "kvnx: KVNX_SOUND=auto: no sound: ";

// Choice 0 removes even a value that setup_of gave, so the command falls back on its default.
// Choices 1 to 3 pick values[choice - 1]: screen 2 gives "text". A larger choice would read past
// the array; the decoder masks it to two bits.
void set_or_leave(std::map<std::string, std::string> &env, const char *name,
                  uint8_t choice, const char *const values[3]) {
  env.erase(name);
  if (choice != HostRunInput::left_to_default)
    env[name] = values[choice - 1];
}

MemoryCommand command_of_input(const HostRunInput &input) {
  PcSetup setup = setup_of(input.run);
  static const char *const screens[3] = {"ansi", "text", "off"};
  static const char *const sounds[3] = {"auto", "off", "/out/run.wav"};
  set_or_leave(setup.env, "KVNX_SCREEN", input.screen, screens);
  set_or_leave(setup.env, "KVNX_SOUND", input.sound, sounds);
  setup.env["KVNX_TRACE"] =
      input.trace_unwritable ? "/nowhere/trace" : trace_path;
  if (input.dump)
    setup.env["KVNX_DUMP"] = "/out/frames";
  // 130 characters exceed the limit of 126 by themselves, whatever other arguments the input
  // brings.
  if (input.long_tail)
    setup.args.push_back(std::string(130, 'T'));
  MemoryCommand command;
  // Settings and arguments must be complete by here, as the command is made from `setup`. The
  // files are moved out of it only afterwards.
  command.command = command_of(setup);
  command.command.stdout_is_terminal = input.stdout_is_terminal;
  command.tree = std::move(setup.files);
  // Only /out is added for the outputs; /nowhere is not, so that a trace named there cannot be
  // made.
  command.tree.add_dir("/out");
  command.terminal.dumb = input.dumb_terminal;
  command.terminal.size_known = true;
  // 79 is one column short of the 80 that a screen line needs, so check_screen expects no live
  // screen there.
  command.terminal.columns = input.small_terminal ? 79 : 80;
  command.terminal.no_colour = input.no_colour;
  command.old_outputs = {{trace_path, old_trace}};
  return command;
}

// Borrows the input and the run, which must outlive it, and gathers faults instead of stopping at
// the first, so one run can report several.
struct Checked {
  const HostRunInput &input;
  const MemoryCommandRun &run;
  std::vector<std::string> faults;

  void expect(bool holds, const std::string &fault) {
    if (!holds)
      faults.push_back(fault);
  }
};

void check_refusal(Checked &c, const std::string &line) {
  c.expect(c.run.exit_code == refused_run_exit_code,
           "a refused run returned " + std::to_string(c.run.exit_code));
  // Compared whole, line end included, so that a further notice beside the refusal is a fault as
  // well.
  c.expect(c.run.standard_error == line + "\n",
           "the refusal is not the one line \"" + line + "\" but \"" +
               c.run.standard_error + "\"");
  c.expect(c.run.standard_output.empty(), "a refused run showed a screen");
  // The whole map is compared: a dump or WAV file made before the refusal is caught too, not only
  // a changed trace.
  c.expect(c.run.outputs ==
               std::map<std::string, std::string>{{trace_path, old_trace}},
           "a refused run changed a file");
  c.expect(c.run.elapsed_ns == 0, "a refused run waited");
}

// The documented rule: under DOS 1 or 2.00 the program does none of its
// work.
bool too_old(const std::string &version) {
  // The major version is judged by its first character: "1.10" and "2.00" are too old, "2.10" and
  // "3.30" are not.
  return version[0] < '2' || version == "2.00";
}

// The program's name for its target, as it opens it.
std::string target_name(const RunInput &run) {
  return std::string(run.in_subdirectory ? "SUB\\PROG" : "PROG") +
         (run.no_extension ? "." : ".EXE");
}

void check_notices(Checked &c, const std::vector<std::string> &trace,
                   const std::string &version) {
  // A program that stops at once leaves two trace lines, the second being the DOS exit that
  // check_run has looked for, and returns 255.
  const bool did_nothing = trace.size() == 2 && c.run.exit_code == 255;
  c.expect(did_nothing == too_old(version),
           "under DOS " + version + " the program " +
               (did_nothing ? "did nothing" : "ran"));
  std::vector<std::string> lines = lines_of(c.run.standard_error);
  const bool asked_auto = c.input.sound == HostRunInput::first;
  const bool sound_said =
      !lines.empty() && lines[0].rfind(sound_notice, 0) == 0;
  c.expect(sound_said == asked_auto,
           sound_said ? "a sound notice where auto was not asked for"
                      : "no sound notice where auto was asked for");
  // The sound notice is taken from the front and the target notice from the back, so that what
  // remains can be compared with the DOS notice or with nothing.
  if (sound_said)
    lines.erase(lines.begin());
  c.expect(take_target_notice(lines, target_name(c.input.run), trace,
                              c.run.exit_code),
           "a line naming the target after a run that did not end so");
  const std::vector<std::string> expected =
      did_nothing ? std::vector<std::string>{dos_notice}
                  : std::vector<std::string>{};
  c.expect(lines == expected, "the notices after the run are not the ones "
                              "it calls for: \"" +
                                  c.run.standard_error + "\"");
}

// What standard output holds: nothing, the final screen as text (after a
// line that says why where the live screen was asked for and the terminal
// cannot show it), or the live screen.
void check_screen(Checked &c) {
  const HostRunInput &in = c.input;
  // Asking for "ansi" counts even where standard output is no terminal; left to the default, the
  // live screen is expected only on a terminal.
  const bool ansi =
      in.screen == HostRunInput::first ||
      (in.screen == HostRunInput::left_to_default && in.stdout_is_terminal);
  const bool off = in.screen == HostRunInput::third;
  const bool live = ansi && !in.dumb_terminal && !in.small_terminal;
  const std::string &out = c.run.standard_output;
  c.expect(live == c.run.live_screen_started,
           "the live screen was started wrongly");
  const std::string stray = stray_terminal_controls(out);
  c.expect(stray.empty(), "control characters reach the terminal: " + stray);
  // The line counts below hold for the text screen alone. A live screen is judged only by its
  // start and by the stray controls above.
  if (off || live) {
    c.expect(!off || out.empty(), "KVNX_SCREEN=off showed a screen");
    return;
  }
  const size_t lines = lines_of(out).size();
  const bool noticed = out.rfind("kvnx: ", 0) == 0;
  // A live screen has been ruled out by now, so `ansi` here means one that was wanted but that the
  // terminal cannot show. On a terminal of 79 columns that makes 26 lines: the notice and 25 of
  // screen.
  c.expect(noticed == ansi, "the text screen's notice line is wrong");
  c.expect(lines == 25u + (ansi ? 1 : 0) &&
               out.find('\x1B') == std::string::npos,
           "the text screen is not 25 lines of text");
}

void check_files(Checked &c) {
  const auto &outputs = c.run.outputs;
  if (c.input.dump) {
    auto frames = outputs.find("/out/frames");
    // At least one frame, and no partial one at the end. The test for end() comes first, as
    // `frames` may only be followed after it.
    c.expect(frames != outputs.end() && !frames->second.empty() &&
                 frames->second.size() % screen_bytes == 0,
             "the frames are not whole screens");
  }
  if (c.input.sound == HostRunInput::third) {
    auto wav = outputs.find("/out/run.wav");
    c.expect(wav != outputs.end() && wav->second.rfind("RIFF", 0) == 0,
             "no WAV file where KVNX_SOUND named one");
  }
}

void check_run(Checked &c, const std::string &version) {
  const auto trace_file = c.run.outputs.find(trace_path);
  // A missing trace is read as an empty one, so it becomes a fault below; the test for empty()
  // there keeps back() off an empty vector.
  const std::vector<std::string> trace = trace_file == c.run.outputs.end()
                                             ? std::vector<std::string>{}
                                             : lines_of(trace_file->second);
  const int code = c.run.exit_code;
  c.expect(code == 0 || code == 255, "return code " + std::to_string(code));
  c.expect(!trace.empty() && trace.back() == "dos exit " + hex8(uint8_t(code)),
           "the trace does not end in the DOS exit of the return code");
  check_notices(c, trace, version);
  check_screen(c);
  check_files(c);
}

} // namespace

bool take_target_notice(std::vector<std::string> &lines,
                        const std::string &dos_name,
                        const std::vector<std::string> &trace, int exit_code) {
  // Only the last line is looked at, and it must begin with this text. Any other ending leaves
  // `lines` as it was and counts as no notice.
  if (lines.empty() || lines.back().rfind("kvnx: " + dos_name + " is ", 0) != 0)
    return true;
  // Removed even where the answer is false, so that the caller does not report the same line again
  // as unexpected.
  lines.pop_back();
  bool opened = false;
  // One successful open anywhere in the trace is enough. The blank and quote before the name keep
  // "SUB\PROG.EXE" from passing for "PROG.EXE".
  for (const std::string &line : trace)
    opened = opened ||
             (line.rfind("dos open ", 0) == 0 &&
              line.find(" \"" + dos_name + "\" -> 0") != std::string::npos);
  return opened && exit_code == 255;
}

HostRunInput decode_host_run_input(const uint8_t *data, size_t size) {
  HostRunInput input;
  // Absent bytes count as zero, so even an empty input decodes, to the defaults. As an example,
  // flags 0x96 give screen 2 (text), sound 1 (auto), standard output a terminal, and the long
  // tail.
  const uint8_t flags = size > 0 ? data[0] : 0;
  const uint8_t terminal = size > 1 ? data[1] : 0;
  input.screen = flags & 3;
  input.sound = (flags >> 2) & 3;
  input.stdout_is_terminal = flags & 16;
  input.trace_unwritable = flags & 32;
  input.dump = flags & 64;
  input.long_tail = flags & 128;
  input.dumb_terminal = terminal & 1;
  input.small_terminal = terminal & 2;
  input.no_colour = terminal & 4;
  // Bounded by `size`, so that a shorter input neither moves the pointer past its end nor makes
  // the remaining size wrap round.
  const size_t skipped = size < host_bytes ? size : host_bytes;
  input.run = decode_run_input(data + skipped, size - skipped);
  return input;
}

std::vector<uint8_t> encode_host_run_input(const HostRunInput &input) {
  // The inverse of the decoder's masks. Screen and sound must lie in 0 to 3, or their bits would
  // spill into the neighbouring flags. The unused upper bits of the second byte are written as
  // zero.
  std::vector<uint8_t> bytes{
      uint8_t(input.screen | input.sound << 2 |
              (input.stdout_is_terminal ? 16 : 0) |
              (input.trace_unwritable ? 32 : 0) | (input.dump ? 64 : 0) |
              (input.long_tail ? 128 : 0)),
      uint8_t((input.dumb_terminal ? 1 : 0) | (input.small_terminal ? 2 : 0) |
              (input.no_colour ? 4 : 0))};
  const std::vector<uint8_t> run = encode_run_input(input.run);
  bytes.insert(bytes.end(), run.begin(), run.end());
  return bytes;
}

std::vector<std::string> faults_of_host_run(const uint8_t *data, size_t size) {
  const HostRunInput input = decode_host_run_input(data, size);
  MemoryCommand command = command_of_input(input);
  const std::string version =
      command.command.env("KVNX_DOS_VERSION").value_or("3.30");
  const MemoryCommandRun run = run_command_in_memory(command);
  Checked checked{input, run, {}};
  // The order matters where an input asks for both refusals: the one for the long tail is then the
  // only line expected. Either refusal also takes the place of the checks of a finished run.
  if (input.long_tail)
    check_refusal(checked, "kvnx: the command line is longer than 126 bytes");
  else if (input.trace_unwritable)
    check_refusal(checked, "kvnx: KVNX_TRACE: cannot write \"/nowhere/trace\"");
  else
    check_run(checked, version);
  return checked.faults;
}
