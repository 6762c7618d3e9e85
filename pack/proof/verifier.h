// The packed program proved equal to the original, in memory, before a
// byte is written. The packed files are read afresh: the panel's run on
// them, the model and the analysis of them as of any program. Then every
// procedure must decode to the same instructions naming the same entries
// (name and far pointer), the packed table must hold the original's
// distinct entries once each, every relocated word must have moved as the
// cut moves it, and no other byte may differ.
#pragma once

#include "pack/cut/table_cut.h"
#include "pack/decode/program_reading.h"

// Refuses with verify_failed, saying what differs.
void verify_packed(const ReadProgram &original, const TableCut &cut,
                   const ReadProgram &packed);
