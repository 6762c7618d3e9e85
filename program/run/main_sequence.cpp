// The program's entry: the DOS version test, the start-up of the run state
// and its memory, and the fixed sequence of steps from the command line to
// the closing tune.
#include "program/run/main_sequence.h"

#include "program/executable/exe_header.h"
#include "program/executable/open_target.h"
#include "program/executable/startup_code.h"
#include "program/executable/symbol_table.h"
#include "program/ground/run_state.h"
#include "program/run/arguments.h"
#include "program/run/command_line.h"
#include "program/screen/exits.h"
#include "program/screen/layouts.h"
#include "program/screen/tones.h"
#include "program/symbols/figures.h"

namespace {

constexpr uint16_t env_pointer_offset = 0x2C; // in the PSP
constexpr uint8_t too_old_return_code = 255;

} // namespace

void start_up() {
  state.dos_level = dos_level_of(pc().dos_version());
  if (state.dos_level == 0)
    pc().dos_exit(too_old_return_code); // nothing drawn, nothing sounded
  state.psp_segment = pc().psp_segment();
  const FarPtr env_pointer{env_pointer_offset, state.psp_segment};
  state.env_segment = static_cast<uint16_t>(
      pc().peek(env_pointer) | pc().peek(far_add(env_pointer, 1)) << 8);
  pc().dos_resize(
      state.psp_segment,
      static_cast<uint16_t>(pc().stack_top_paragraph() - state.psp_segment));
}

namespace {

// The command line: the arguments, the screen (the help screen when there
// is no argument), the panel, and the faults of the command line shown on
// it.
void read_command_line() {
  build_arguments();
  init_video();
  if (state.arg_count <= 1) {
    draw_help_screen();
    terminate_run();
  }
  take_input_file();
  if (state.arg_count >= 3)
    take_switch();
  draw_main_panel();
  if (state.bad_filespec != 0)
    error_exit(msg_illegal_filespec);
  if (state.syntax_error != 0)
    error_exit(msg_syntax_error);
}

// The target: opening it, its header, date and load size, the executable
// test, its start-up code and its symbol table.
void examine_target() {
  if (!open_target())
    error_exit(msg_open_target);
  read_exe_header();
  capture_date_time();
  show_load_size(state.header, state.infile_load_size_field);
  if (!is_executable(state.header))
    error_exit(msg_invalid_target);
  read_whole_header();
  state.header_paragraphs = state.header.header_size;
  if (!locate_startup_code())
    error_exit(msg_invalid_target);
  locate_symbol_table();
  load_symbol_table();
}

} // namespace

void korvanex_main(Pc &pc_of_run) {
  machine = &pc_of_run;
  // Each run in one process begins alike: every field, flag, counter and
  // table of the run back as the program starts.
  state = run_start;
  start_up();
  read_command_line();
  examine_target();
  analyse_symbols();
  complete_run();
}

void complete_run() {
  // The /d switch changes no file: only this line tells of it.
  show_record(state.preserve_date != 0 ? state.date_preserved_line
                                       : state.blank_lower_line);
  sound_tone(0x800, 0x2000); // the end-of-run tone
  normal_exit();
}
