/*
 * Runs the program on an emulated PC and gathers its output into a PcRun. A whole run and a rig
 * share Parts and the same order: store the setup, make the host command, let prepare_run fill
 * `run`, then build the PC from it. A rig also points the global `machine` at its PC and resets
 * `state`, which the code run through call then works on.
 */
#include "tests/support/pc_run.h"

#include <stdexcept>

#include "platform/emulated_pc/dos_exit.h"
#include "platform/host/kvnx_run.h"
#include "program/ground/run_state.h"
#include "program/run/arguments.h"
#include "program/run/main_sequence.h"
#include "tests/support/string_sink.h"
#include "tests/support/virtual_clock.h"

namespace {

std::vector<uint8_t> to_bytes(const std::string &text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

} // namespace

std::vector<uint8_t> bytes_of(const std::string &text) {
  return to_bytes(text);
}

std::string string_at(FarPtr at) {
  std::string text;
  // Reads until a zero byte, with no other limit, so `at` must point to terminated text.
  for (uint8_t byte; (byte = pc().peek(at)) != 0; at = far_add(at, 1))
    text += char(byte);
  return text;
}

std::vector<std::string> argument_strings() {
  std::vector<std::string> strings;
  for (uint16_t i = 1; i < state.arg_count; ++i)
    strings.push_back(string_at(argument(i)));
  return strings;
}

// Everything one emulated PC needs, alive for as long as the PC.
struct PcRig::Parts {
  PcSetup setup;
  PreparedRun run;
  StringSink trace, frames, standard_output, wav;
  VirtualClock clock;
  std::unique_ptr<HostScreen> screen;
  std::unique_ptr<SoundOutput> sound;
  // Declared after the files, clock, sinks, screen and sound handed to it, so it is destroyed
  // before them.
  std::unique_ptr<EmulatedPc> pc;
  std::string stderr_text;
  std::optional<int> exit_code;
  bool sound_finished = false;

  void build() {
    screen = make_screen(run.outputs.screen, standard_output);
    sound = make_sound(run.outputs, &wav);
    pc = std::make_unique<EmulatedPc>(
        run.settings, run.tail, run.start_dir,
        PcBackends{setup.files, clock, *screen, *sound, &trace, &frames});
  }

  PcRun result() const {
    PcRun out;
    // A rig whose steps have not ended the run reports 0.
    out.exit_code = exit_code.value_or(0);
    out.trace = trace.text;
    out.frames = to_bytes(frames.text);
    out.stdout_text = standard_output.text;
    out.stderr_text = stderr_text;
    out.wav = to_bytes(wav.text);
    // Sized before the check below, so a refused run, which has no PC, still has a full screen of
    // zeros.
    out.screen.resize(screen_bytes);
    if (pc)
      pc->displayed_screen(out.screen.data());
    return out;
  }
};

PcRun run_program(PcSetup setup) {
  PcRig::Parts parts;
  parts.setup = std::move(setup);
  HostCommand command = command_of(parts.setup);
  if (auto refusal = prepare_run(command, parts.setup.files, parts.run)) {
    parts.stderr_text = "kvnx: " + *refusal + "\n";
    parts.exit_code = refused_run_exit_code;
    return parts.result();
  }
  parts.build();
  parts.exit_code = run_to_exit(*parts.pc, *parts.sound);
  std::string notice = after_run_notice(parts.run.settings);
  if (!notice.empty())
    parts.stderr_text = "kvnx: " + notice + "\n";
  notice = target_notice(parts.run, parts.setup.files, *parts.exit_code);
  if (!notice.empty())
    parts.stderr_text += "kvnx: " + notice + "\n";
  return parts.result();
}

PcRig::PcRig(PcSetup setup) : parts_(std::make_unique<Parts>()) {
  parts_->setup = std::move(setup);
  HostCommand command = command_of(parts_->setup);
  // Thrown before `machine` is set, so a failed construction leaves the global alone.
  if (auto refusal = prepare_run(command, parts_->setup.files, parts_->run))
    throw std::invalid_argument(*refusal);
  parts_->build();
  machine = parts_->pc.get();
  state = run_start;
}

PcRig::~PcRig() {
  // Another rig may have taken `machine` since; then it is left alone.
  if (machine == parts_->pc.get())
    machine = nullptr;
}

EmulatedPc &PcRig::pc() { return *parts_->pc; }

std::optional<int> PcRig::call(const std::function<void()> &step) {
  machine = parts_->pc.get();
  try {
    step();
  } catch (const DosExitRequest &exit) {
    parts_->exit_code = exit.return_code;
    // Later steps may end the run again; the sound is finished at the first exit only.
    if (!parts_->sound_finished)
      parts_->sound->finish(parts_->pc->elapsed_ns());
    parts_->sound_finished = true;
    return int(exit.return_code);
  }
  return std::nullopt;
}

PcRun PcRig::outcome() const { return parts_->result(); }

std::vector<std::string> PcRun::trace_lines() const { return lines_of(trace); }

std::vector<uint8_t> PcRun::frame(size_t index) const {
  // No check is made: `index` must be below frame_count().
  auto start = frames.begin() + long(index * screen_bytes);
  return std::vector<uint8_t>(start, start + long(screen_bytes));
}

uint8_t PcRun::char_at(int column, int row) const {
  // A cell is a character byte and then its attribute: column 5 of row 2 is cell 165, at bytes 330
  // and 331.
  return screen.at(size_t((row * 80 + column) * 2));
}

uint8_t PcRun::attr_at(int column, int row) const {
  return screen.at(size_t((row * 80 + column) * 2 + 1));
}

std::string PcRun::row_text(int row) const {
  std::string text;
  for (int column = 0; column < 80; ++column)
    text += char(char_at(column, row));
  return text;
}
