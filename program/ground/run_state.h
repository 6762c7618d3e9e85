// The program-wide state of one run, and the records it holds, laid out
// byte for byte as they stand in the target file and in memory.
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
#include "program/pc.h"

// A file name from the command line, with its drive and directory.
struct FileSpec {
  char path[34];      // at most 33 characters and a NUL
  uint16_t length;    // characters of path before its NUL
  char directory[34]; // path up to and including its last \ or :, then NUL
};
static_assert(sizeof(FileSpec) == 70, "FileSpec is 34 + 2 + 34 bytes");

// The first 34 bytes of an MZ header. Words are little-endian, as on the PC.
struct ExeHeader {
  uint16_t signature;       // 00h: 5A4Dh, "MZ"
  uint16_t last_page_bytes; // 02h: bytes used in the last page; 0 = full
  uint16_t page_count;      // 04h: 512-byte pages of the file's image
  uint16_t relocation_count;
  uint16_t header_size; // 08h: paragraphs
  uint16_t min_extra;   // 0Ah: paragraphs needed beyond the image
  uint16_t max_extra;
  uint16_t initial_ss;
  uint16_t initial_sp;
  uint16_t checksum;
  uint16_t initial_ip; // 14h
  uint16_t initial_cs; // 16h: relative to the load image
  uint16_t relocation_offset;
  uint16_t overlay_number;
  uint8_t further[6];
};
static_assert(sizeof(ExeHeader) == 34, "the header read is 34 bytes");

// One record of the overlay manager's descriptor table.
struct OverlayDescriptor {
  uint16_t prefix_units;   // 00h: 4-byte units stored ahead of the image
  uint16_t base_paragraph; // 02h: load-image paragraph of the image's start
  uint16_t unused_04;
  uint16_t names_offset;   // 06h: data-segment offset of the names list
  uint32_t file_paragraph; // 08h: file paragraph of the stored overlay
  uint16_t unused_0c;
  uint16_t marker; // 0Eh: FFFFh in the terminal descriptor
};
static_assert(sizeof(OverlayDescriptor) == 16, "a descriptor is 16 bytes");

// One entry of the symbol table: a paragraph, in the file and in memory.
struct SymbolEntry {
  uint8_t name[10]; // NUL-padded; a 10-character name has no NUL
  uint16_t zero_word;
  FarPtr address;
};
static_assert(sizeof(SymbolEntry) == 16, "a symbol entry is one paragraph");

// A memory block from DOS, held by its segment to the end of the run.
using DosBlock = uint16_t;
// The distinct symbol entries met so far, in the order of their first
// appearance: consecutive SymbolEntry records from the start of their block,
// unique_count of them, with room for symbol_count.
using UniqueTable = DosBlock;

// The three words of the overlay manager's entry code that the search for
// the start-up code needs, kept from the signature match to the check of the
// overlay files and the read of the start-up code.
struct ManagerWords {
  uint16_t manager_data_paragraph; // entry code 08h: its data segment
  uint16_t startup_offset;         // entry code 89h
  uint16_t startup_paragraph;      // entry code 8Bh
};

// The run-time library revision that the pointer chain was found through:
// P1 127 bytes before P0 in the earlier one, 126 in the later one.
enum class StartupRevision : uint8_t { earlier, later };

// What the index of the UniqueTable knows of it (the slots themselves are
// kept apart, where each build has room for them).
struct UniqueIndexBook {
  uint32_t slot_count;    // a power of two; 0 while nothing is indexed
  uint16_t table;         // the UniqueTable indexed
  uint16_t place;         // where its slots were
  uint16_t indexed_count; // records of the table entered in the slots
};

// The DOS country settings as the date and time text use them, asked of DOS
// once, when a date or time is first formatted.
struct CountryFormat {
  bool loaded;
  uint16_t date_order; // 0 month/day/year, 1 day/month/year, 2 year/month/day
  char date_separator;
  char time_separator;
};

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
