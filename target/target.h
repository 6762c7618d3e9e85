// Reading the target: opening, the MZ header, the start-up code behind or
// without the overlay manager, and the symbol table.
#pragma once

#include "run/run_state.h"
#include "screen/screen_record.h"

// Opening and the directory stamp.
void split_directory(FileSpec &spec);
bool open_target();
void capture_date_time();

// The executable header.
void read_exe_header();
void show_load_size(const ExeHeader &header, ScreenRecord *field);
bool is_executable(const ExeHeader &header);
void read_whole_header();

// The start-up code, directly or behind the overlay manager.
bool locate_startup_code();
void read_entry_code();
bool match_manager_signature();
void check_overlay_files();
void read_startup_code();
bool match_startup_signature();
bool seek_paragraph(uint16_t paragraph, uint16_t offset);

// The symbol table.
// The most paragraphs that one DOS read of at most 65,520 bytes takes.
constexpr uint16_t max_read_paragraphs = 4095;
void locate_symbol_table();
void load_symbol_table();
FarPtr read_paragraphs(FarPtr destination, uint16_t count);

void reset_target();
