// The entries that repeat, read after a run from the symbol table and the
// UniqueTable that the program left in the emulated PC's memory.
#pragma once

#include <vector>

#include "report/program_report.h"

// Every distinct entry that occurs more than once, in the order of its
// first appearance, with the modules it occurs in. Their counts, each less
// one, add up to duplicate_count.
std::vector<Repeat> find_repeats();
