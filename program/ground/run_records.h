// The records a run holds, laid out byte for byte as they stand in the
// target file and in memory, and the small values it keeps between steps.
// The run's state (run_state.h) holds one of each; code that passes them
// around without the state needs only this header.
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
