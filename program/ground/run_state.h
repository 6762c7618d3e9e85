// The program-wide state of one run, and the records it holds, laid out
// byte for byte as they stand in the target file and in memory.
#pragma once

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
  uint16_t video_segment; // B800h, or B000h in mode 7
};

// The one run state, and the PC the run talks to.
extern RunState state;
extern Pc *machine;

inline Pc &pc() { return *machine; }
