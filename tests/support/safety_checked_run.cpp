/*
 * Bytes become a RunInput, the RunInput a PcSetup with its files in memory, and the PcSetup a run
 * whose faults are collected. The decoder accepts input of any length, and the encoder writes the
 * same layout back. For the run, the files and the emulated PC are each wrapped in a checking
 * layer that reports into the same fault list as the checks made afterwards. The program also
 * reaches its PC through the pointer machine, which is set just before the run and cleared after
 * it. The ending is judged from the trace, so the trace must be complete and stored in the result
 * first.
 */
#include "tests/support/safety_checked_run.h"

#include <exception>

#include "platform/emulated_pc/dos_exit.h"
#include "platform/emulated_pc/trace.h"
#include "platform/host/kvnx_run.h"
#include "program/ground/run_state.h"
#include "program/run/main_sequence.h"
#include "tests/support/safety_watch.h"
#include "tests/support/string_sink.h"
#include "tests/support/virtual_clock.h"

const char run_input_separator[] = "\n#KVNX-FILE#";

namespace {

// sizeof counts the closing NUL, which is not part of the separator in the input.
constexpr size_t separator_bytes = sizeof run_input_separator - 1;
constexpr size_t settings_bytes = 5;
constexpr size_t longest_neighbour_name = 40;

const char *const dos_versions[] = {"3.30", "2.11", "5.00", "2.00",
                                    "1.25", "4.01", "2.01", "3.00"};

// Where the separator next stands at or after `from`, or `size`.
size_t next_separator(const uint8_t *data, size_t size, size_t from) {
  // Adding on the left keeps the test right for inputs shorter than the separator, where size -
  // separator_bytes would wrap round.
  for (size_t at = from; at + separator_bytes <= size; ++at) {
    size_t i = 0;
    while (i < separator_bytes &&
           data[at + i] == uint8_t(run_input_separator[i]))
      ++i;
    if (i == separator_bytes)
      return at;
  }
  return size;
}

// A piece after a separator: a kind byte, the name up to a NUL, the bytes.
NeighbourFile neighbour_of(const uint8_t *piece, size_t size) {
  NeighbourFile file;
  if (size == 0)
    return file;
  // The remainder keeps any byte within the four kinds: 6 gives 2, a directory.
  file.kind = NeighbourFile::Kind(piece[0] % 4);
  size_t at = 1;
  // The loop runs on to the NUL even once the name is full, so the rest of a long name is dropped
  // and not taken for contents. Replacing '/' keeps the file directly in the target's directory.
  for (; at < size && piece[at] != 0; ++at)
    if (file.name.size() < longest_neighbour_name)
      file.name += piece[at] == '/' ? '_' : char(piece[at]);
  if (at < size)
    ++at; // the NUL
  file.bytes.assign(piece + at, piece + size);
  return file;
}

// "." and ".." hold no slash, so they survive neighbour_of, yet they name directories that already
// exist.
bool usable_host_name(const std::string &name) {
  return !name.empty() && name != "." && name != "..";
}

std::string directory_of(const RunInput &input) {
  return input.in_subdirectory ? "/work/SUB" : "/work";
}

// The target's own file name in its directory.
std::string target_file_of(const RunInput &input) {
  return input.no_extension ? "PROG" : "PROG.EXE";
}

void add_neighbour(MemoryFiles &files, const std::string &dir,
                   const std::string &target_file, const NeighbourFile &file) {
  // A neighbour with the target's name would compete with the target for one path, so the target
  // wins.
  if (!usable_host_name(file.name) || file.name == target_file)
    return;
  const std::string path = dir + "/" + file.name;
  switch (file.kind) {
  case NeighbourFile::directory:
    files.add_dir(path);
    break;
  case NeighbourFile::fifo:
    files.add_fifo(path);
    break;
  default:
    files.add(path, file.bytes, default_file_mtime,
              file.kind == NeighbourFile::read_only);
  }
}

} // namespace

RunInput decode_run_input(const uint8_t *data, size_t size) {
  RunInput input;
  // These defaults stand in for settings the input is too short to give; 0x40 and 0x02 make
  // 0x0240, or 576 KiB, as in RunInput.
  uint8_t settings[settings_bytes] = {0, 3, 0x40, 0x02, 0};
  for (size_t i = 0; i < settings_bytes && i < size; ++i)
    settings[i] = data[i];
  input.dos_choice = settings[0] % 8;
  input.video_mode = settings[1];
  // Low byte first, then reduced to 0..600: FF FF is 65535, which leaves 26.
  input.memory_kib = uint16_t((settings[2] | settings[3] << 8) % 601);
  input.switch_d = settings[4] & 1;
  input.in_subdirectory = settings[4] & 2;
  input.country_fails = settings[4] & 4;
  input.ansi_screen = settings[4] & 8;
  input.no_extension = settings[4] & 16;
  size_t at = size < settings_bytes ? size : settings_bytes;
  size_t end = next_separator(data, size, at);
  input.target.assign(data + at, data + end);
  // An end below size means a separator stands there. One at the very end yields an empty piece,
  // whose nameless file add_neighbour later skips.
  while (end < size) {
    at = end + separator_bytes;
    end = next_separator(data, size, at);
    input.neighbours.push_back(neighbour_of(data + at, end - at));
  }
  return input;
}

// Decoding gives the same input back only if the values are in the decoder's ranges, names have at
// most 40 characters with no NUL or '/', and no separator occurs within the target or a file.
std::vector<uint8_t> encode_run_input(const RunInput &input) {
  std::vector<uint8_t> out{
      input.dos_choice, input.video_mode, uint8_t(input.memory_kib),
      uint8_t(input.memory_kib >> 8),
      uint8_t((input.switch_d ? 1 : 0) | (input.in_subdirectory ? 2 : 0) |
              (input.country_fails ? 4 : 0) | (input.ansi_screen ? 8 : 0) |
              (input.no_extension ? 16 : 0))};
  out.insert(out.end(), input.target.begin(), input.target.end());
  for (const NeighbourFile &file : input.neighbours) {
    out.insert(out.end(), run_input_separator,
               run_input_separator + separator_bytes);
    out.push_back(uint8_t(file.kind));
    out.insert(out.end(), file.name.begin(), file.name.end());
    out.push_back(0);
    out.insert(out.end(), file.bytes.begin(), file.bytes.end());
  }
  return out;
}

PcSetup setup_of(const RunInput &input) {
  PcSetup setup;
  // DOS reads "PROG." as the name PROG without an extension.
  setup.args = {std::string(input.in_subdirectory ? "SUB\\PROG" : "PROG") +
                (input.no_extension ? "." : "")};
  if (input.switch_d)
    setup.args.push_back("/d");
  // The remainders are taken again because a RunInput may be filled in without the decoder.
  setup.env = {{"KVNX_PASS_NS", "0"},
               {"KVNX_SCREEN", input.ansi_screen ? "ansi" : "off"},
               {"KVNX_DOS_VERSION", dos_versions[input.dos_choice % 8]},
               {"KVNX_VIDEO_MODE", std::to_string(input.video_mode)},
               {"KVNX_MEMORY", std::to_string(input.memory_kib % 601)},
               {"KVNX_COUNTRY", input.country_fails ? "fail" : "1.:"}};
  const std::string dir = directory_of(input);
  const std::string target_file = target_file_of(input);
  setup.files.add(dir + "/" + target_file, input.target);
  for (const NeighbourFile &file : input.neighbours)
    add_neighbour(setup.files, dir, target_file, file);
  return setup;
}

namespace {

// Every ending runs terminate_run: the cursor to row 23, column 0, then
// the DOS exit with 0 or 255. Only a DOS too old for the program ends
// before anything is set up.
void check_ending(CheckedRun &run) {
  const std::vector<std::string> lines = lines_of(run.trace);
  // This must look at the full code, since the comparison below keeps only its low byte: 256 would
  // pass there as 0.
  if (run.exit_code != 0 && run.exit_code != 255)
    run.faults.push_back("return code " + std::to_string(run.exit_code));
  if (lines.empty() ||
      lines.back() != "dos exit " + hex8(uint8_t(run.exit_code))) {
    run.faults.push_back("the trace does not end in the DOS exit");
    return;
  }
  // Such a run leaves just two lines, the version query and the exit, so no cursor move is
  // expected.
  const bool too_old = lines.size() == 2 && run.exit_code == 255 &&
                       lines[0].rfind("dos version", 0) == 0;
  // The cursor move must come directly before the exit; 17 is hexadecimal for row 23.
  if (!too_old &&
      (lines.size() < 2 || lines[lines.size() - 2] != "bios position 00 17 00"))
    run.faults.push_back("the run did not end through terminate_run");
}

} // namespace

CheckedRun checked_run(PcSetup setup, const std::string &allowed_dir) {
  CheckedRun out;
  WatchedFiles files(setup.files, allowed_dir, out.opened, out.faults);
  PreparedRun prepared;
  // A refused command line never starts the program, so there is no trace to judge and the exit
  // code alone tells the caller.
  if (auto refusal = prepare_run(command_of(setup), files, prepared)) {
    out.exit_code = refused_run_exit_code;
    return out;
  }
  StringSink trace, standard_output;
  VirtualClock clock;
  auto screen = make_screen(prepared.outputs.screen, standard_output);
  auto sound = make_sound(prepared.outputs, nullptr);
  EmulatedPc pc(prepared.settings, prepared.tail, prepared.start_dir,
                PcBackends{files, clock, *screen, *sound, &trace, nullptr});
  CheckingPc checking(pc, out.faults);
  machine = &checking;
  // The program's DOS exit arrives as an exception carrying the return code. Any other standard
  // exception is a fault, and exit_code then stays 0.
  try {
    korvanex_main(checking);
  } catch (const DosExitRequest &exit) {
    out.exit_code = exit.return_code;
  } catch (const std::exception &error) {
    out.faults.push_back(std::string("a host exception ended the run: ") +
                         error.what());
  }
  sound->finish(pc.elapsed_ns());
  // Both handlers fall through to here, so the pointer does not outlive checking, a local object.
  machine = nullptr;
  out.trace = std::move(trace.text);
  out.screen_output = std::move(standard_output.text);
  check_ending(out);
  const std::string stray = stray_terminal_controls(out.screen_output);
  if (!stray.empty())
    out.faults.push_back("control characters reach the terminal: " + stray);
  return out;
}

std::vector<std::string> faults_of_run_input(const uint8_t *data, size_t size) {
  const RunInput input = decode_run_input(data, size);
  // The directory comes from the same function that placed the files, so opening a file anywhere
  // else counts as a fault; for a target in SUB that includes /work itself.
  return checked_run(setup_of(input), directory_of(input)).faults;
}
