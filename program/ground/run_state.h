// The program-wide state of one run: the records it holds
// (run_records.h) and its own copies of the screen tables.
//
// RunState is the one home of everything a run writes and reads again
// later: the fields below, the words kept between the steps that read the
// target, the index's bookkeeping, and the run's own copies of the screen
// tables. Every field starts as its default member initialiser says (zero
// where it names none), all of it constant: RunState{} is a run's start,
// the reset is one assignment of it, and no constructor runs in KVNX.COM.
#pragma once

#include "program/ground/error_records.h"
#include "program/ground/field_records.h"
#include "program/ground/help_screen.h"
#include "program/ground/main_panel.h"
#include "program/ground/report_box.h"
#include "program/ground/run_records.h"
#include "program/pc.h"

struct RunState {
  uint16_t dos_level; // 3 for DOS 3.0 or later, 2 for DOS 2.1 to 2.x
  uint16_t psp_segment;
  uint16_t env_segment;
  uint16_t arg_count;
  FarPtr arg_vector;
  uint16_t bad_filespec;
  uint16_t syntax_error;
  uint16_t preserve_date;
  FileSpec in_spec;
  uint16_t in_handle; // 0 until the target is open
  uint16_t in_date;
  uint16_t in_time;
  ExeHeader header;
  uint16_t header_paragraphs;
  uint8_t entry_code[256];
  uint16_t overlaid;
  uint16_t code_in_overlay;
  uint32_t overlay_shift; // two's complement paragraphs
  OverlayDescriptor terminal_descriptor;
  uint16_t symtab_start;
  uint16_t symtab_end;
  uint16_t symbol_count;
  uint32_t symtab_shift;
  UniqueTable unique_table;
  DosBlock symbols; // the table as stored in the file
  DosBlock prefix_block;
  uint16_t entries_seen;
  uint16_t unique_count;
  uint16_t duplicate_count;
  uint8_t exit_code;
  uint16_t video_segment = colour_text_memory; // or B000h in mode 7
  // Set by init_video where the PC says that nothing can see its screen:
  // no record is then drawn and no name window scrolls.
  bool screen_unwatched;

  // Which error record ended the run: msg_none until error_exit shows one.
  ErrorRecord error_record;
  // Set by validate_filespec at a full stop anywhere in the name.
  uint16_t has_extension;
  ManagerWords manager_words;
  StartupRevision startup_revision;
  UniqueIndexBook unique_index;
  CountryFormat country{false, 0, '/', ':'};
  // The texts that the date, the time and a number are made in: 8 and 6
  // characters; 11 right-aligned characters, unused front ones NUL, then a
  // NUL.
  char date_text[8];
  char time_text[6];
  char number_text[12];
  // The path of an overlay file: the target's directory, the name, a NUL.
  char overlay_path[34];

  // The screen tables as the run shows and rewrites them, from their
  // templates: values are written into their texts before they are shown.
  ScreenTable<sizeof main_panel_template> main_panel = main_panel_template;
  ScreenTable<sizeof help_screen_template> help_screen = help_screen_template;
  ScreenTable<sizeof report_box_template> report_box = report_box_template;
  ScreenTable<sizeof report_fields_template> report_fields =
      report_fields_template;
  ScreenTable<sizeof infile_load_size_field_template> infile_load_size_field =
      infile_load_size_field_template;
  ScreenTable<sizeof infile_table_size_field_template> infile_table_size_field =
      infile_table_size_field_template;
  ScreenTable<sizeof outfile_table_size_field_template>
      outfile_table_size_field = outfile_table_size_field_template;
  ScreenTable<sizeof time_date_field_template> time_date_field =
      time_date_field_template;
  ScreenTable<sizeof statistics_line_template> statistics_line =
      statistics_line_template;
  ScreenTable<sizeof blank_lower_line_template> blank_lower_line =
      blank_lower_line_template;
  ScreenTable<sizeof date_preserved_line_template> date_preserved_line =
      date_preserved_line_template;
  ScreenTable<sizeof thanks_line_template> thanks_line = thanks_line_template;
  ScreenTable<sizeof error_records_template> error_records =
      error_records_template;
  NameWindow symbols_window = symbols_window_template;
  NameWindow modules_window = modules_window_template;
};

// The one run state, and the PC the run talks to (which a reset of the
// state leaves as it is).
extern RunState state;
extern Pc *machine;

// A run's start, RunState{} as a constant: `state = run_start` is the
// reset. It copies from this constant rather than from a temporary
// RunState{}, which KVNX.COM's 1,024-byte stack has no room for.
inline constexpr RunState run_start{};

inline Pc &pc() { return *machine; }
