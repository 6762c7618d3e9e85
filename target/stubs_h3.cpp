// TEMPORARY link stubs; replaced by the real files.
#include "symbols/symbols.h"
#include "target/target.h"

// Lets the program link while doing none of the work: no body here reads or changes the run state.
// The yes-or-no steps of the target and symbol code answer false, so a caller sees the target fail
// to open, and each entry counts as invalid.
void split_directory(FileSpec &) {}
bool open_target() { return false; }
void capture_date_time() {}
void read_exe_header() {}
void show_load_size(const ExeHeader &, ScreenRecord *) {}
// Computed from the argument: in file order the word 5A4Dh is the bytes "M", "Z", low byte first.
bool is_executable(const ExeHeader &h) { return h.signature == 0x5A4D; }
void read_whole_header() {}
bool locate_startup_code() { return false; }
void read_entry_code() {}
bool match_manager_signature() { return false; }
void check_overlay_files() {}
void read_startup_code() {}
bool match_startup_signature() { return false; }
bool seek_paragraph(uint16_t, uint16_t) { return false; }
void locate_symbol_table() {}
void load_symbol_table() {}
FarPtr read_paragraphs(FarPtr d, uint16_t) { return d; }
void reset_target() {}
bool is_symbol_char(uint8_t) { return false; }
EntryKind validate_entry(const SymbolEntry &) { return EntryKind::invalid; }
bool find_or_add(const SymbolEntry &) { return false; }
void find_duplicates() {}
void analyse_symbols() {}
void show_statistics() {}
void show_report() {}
void reset_symbols() {}
