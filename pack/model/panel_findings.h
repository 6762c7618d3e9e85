// What the panel finds in a program (decode/panel_run.h runs it): where
// the table lies, whether the program is overlaid and through which
// descriptor, the start-up code's DGROUP word, and the UniqueTable that the
// run leaves in the PC's memory. The model is built on these and checked
// against them; the packer never finds them a second way.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "program/ground/run_records.h"

struct PanelFindings {
  uint16_t header_paragraphs = 0;
  uint16_t symtab_start = 0;
  uint16_t symbol_count = 0;
  bool overlaid = false;
  bool code_in_overlay = false;
  OverlayDescriptor terminal{}; // all zero for a plain program
  uint16_t dgroup = 0;          // the word the start-up code loads first
  uint32_t startup = 0;         // where that code is, in the load image
  uint16_t manager_data = 0;    // overlaid: the manager's data paragraph
  uint8_t bounds[8]{};          // the table's bounds as the chain led to them
  uint16_t duplicate_count = 0;
  std::vector<SymbolEntry> entries;      // the table as the run read it
  std::vector<SymbolEntry> unique_table; // its distinct entries, in order
  std::vector<uint16_t> record_of;       // each entry's UniqueTable record
  std::string opened;                    // the host file DOS opened
};
