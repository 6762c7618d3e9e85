// What the panel finds, taken from a whole run of the program's own code on
// an emulated PC of its own (no screen, no sound, no waits): where the
// table lies, whether the program is overlaid and through which descriptor,
// the start-up code's DGROUP word, and the UniqueTable that the run leaves
// in the PC's memory. The packer never finds these a second way.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "platform/emulated_pc/host_io.h"
#include "platform/emulated_pc/machine_settings.h"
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

// The machine the packer runs the program on: kvnx's defaults, no waits.
PcSettings panel_settings();

// Runs the program named `name` in the host directory `dir` (C:'s current
// directory) to its end. A run that ends in an error is refused with the
// panel's message.
PanelFindings run_panel(HostFiles &files, const std::string &dir,
                        const std::string &name, const PcSettings &settings);
