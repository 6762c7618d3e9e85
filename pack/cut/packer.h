// Packing: the program's files rewritten without the repeated entries. The
// table keeps the first copy of each distinct entry; every stub's BASE
// becomes the table's start and every symbol index the kept copy's index
// in the whole table; what follows the table in its image moves down, with
// every relocated word that points there and the header's and the overlay
// manager's words that measure it.
#pragma once

#include <stdint.h>

#include <vector>

#include "pack/cut/table_cut.h"
#include "pack/decode/program_analysis.h"
#include "pack/model/program_model.h"

// The packed bytes of each of the model's files, in the same order.
std::vector<std::vector<uint8_t>> pack_files(const ProgramModel &model,
                                             const ProgramAnalysis &analysis,
                                             const TableCut &cut);
