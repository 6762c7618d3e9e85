// TEMPORARY link stubs; replaced by the real files.
#include "run/command_line.h"
#include "run/exits.h"
#include "run/main_sequence.h"
#include "screen/format.h"
#include "screen/layouts.h"
#include "screen/tones.h"

ScreenRecord msg_illegal_filespec[64], msg_syntax_error[64], msg_no_memory[64],
    msg_open_target[64], msg_invalid_target[64], msg_read_target[64],
    msg_set_pointer[64], msg_missing_overlay[64], msg_invalid_symbol[64];
// The record is ignored, so nothing is shown; only the exit code, 255 against 0, tells an error
// from a normal end.
void error_exit(ScreenRecord *) { pc().dos_exit(255); }
void normal_exit() { pc().dos_exit(0); }
void terminate_run() { pc().dos_exit(0); }
void reset_error_records() {}
void build_arguments() {}
void take_input_file() {}
void take_switch() {}
// Refuses every filespec and leaves the buffer and the count untouched.
bool validate_filespec(FarPtr, char *, uint16_t &) { return false; }
FarPtr argument(uint16_t) { return FarPtr{0, 0}; }
void reset_command_line() {}
// Ends at once with code 0. The header declares this noreturn, so dos_exit must not come back.
void korvanex_main(Pc &p) { p.dos_exit(0); }
ScreenRecord main_panel[8], help_screen[8], report_box[8], report_fields[8],
    infile_load_size_field[8], infile_table_size_field[8],
    outfile_table_size_field[8], time_date_field[32], statistics_line[64],
    blank_lower_line[8], date_preserved_line[8], thanks_line[8];
NameWindow symbols_window, modules_window;
// The index is ignored: the result is the table's first record.
ScreenRecord *record_at(ScreenRecord *t, uint16_t) { return t; }
void draw_main_panel() {}
void draw_help_screen() {}
void reset_layouts() {}
ScreenRecord *show_record(ScreenRecord *r) { return r; }
void show_records(ScreenRecord *, uint16_t) {}
// Two bytes a cell and 80 cells a row: column 10 of row 2 is at (160 + 10) * 2 = 340.
uint16_t cell_offset(uint8_t c, uint8_t r) { return (r * 80 + c) * 2; }
void init_video() {}
void clear_screen() {}
void scroll_name_window(NameWindow &, const uint8_t *) {}
void restore_cursor() {}
char number_text[12];
void number_to_text(int32_t, uint16_t) {}
// Places no characters, so the caller's position does not move.
char *place_number(char *d) { return d; }
// A paragraph is 16 bytes: 0x123 gives 0x1230. Values above 0x0FFFFFFF lose their top bits.
uint32_t paragraphs_to_bytes(uint32_t v) { return v << 4; }
void show_byte_count(uint32_t, ScreenRecord *) {}
void two_digits(uint16_t, char *) {}
void format_date(uint16_t, char *, uint16_t) {}
void format_time(uint16_t, char *, uint16_t) {}
void load_country_format() {}
void reset_format() {}
void sound_tone(uint16_t, uint16_t) {}
